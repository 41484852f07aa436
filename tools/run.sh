#!/usr/bin/env bash
# Runs the marking client from the build tree under Wine against the local simulator, which serves
# the platform's API over HTTPS with a certificate of an authority made for the run and trusted in
# the run's own Wine prefix. The teacher signs in with the simulator's demo account.
#
# With $DISPLAY set the program opens on that display and the teacher signs in by hand. Without
# one it runs under Xvfb: it signs in by itself and writes screenshots of the sign-in window and
# of the operation window into a folder that it prints, then ends.
#
# usage: tools/run.sh [--no-build]
# It runs the shipped i686 build where this machine can run 32-bit programs (natively or through
# QEMU's i386 emulator), else the x86_64 build; OMBI_RUN_ARCH chooses by hand. OMBI_RUN_TREE names
# the build tree to run from (the default is the one tools/build.sh makes for the architecture).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"

build=1
[ "${1:-}" = --no-build ] && build=0

demo_account=teacher
demo_password=ombi1880

if [ -n "${OMBI_RUN_TREE:-}" ]; then
  arch=$(sed -n 's/^OMBI_ARCH:[A-Z]*=//p' "$OMBI_RUN_TREE/CMakeCache.txt")
else
  # The shipped i686 build, where this machine can run it (natively or through the emulator).
  [ $build = 1 ] && bash "$here/setup.sh" i686
  if [ -n "${OMBI_RUN_ARCH:-}" ]; then arch=$OMBI_RUN_ARCH
  elif ombi_can_run_win32; then arch=i686
  else arch=x86_64
  fi
fi
tree=${OMBI_RUN_TREE:-${OMBI_BUILD_DIR:-$OMBI_ROOT/build}/$arch}
if [ $build = 1 ]; then
  bash "$here/setup.sh" "$arch"
  bash "$here/build.sh" "$arch"
fi
ombi_log "running the $arch build"
program_dir=$tree/ui
driver=$tree/tests/login/sign_in_driver.exe
[ -f "$program_dir/OmbiMarking.exe" ] || ombi_die "no $program_dir/OmbiMarking.exe: build first"

run=$tree/run
prefix=$run/wineprefix
mkdir -p "$run"
winerun() { bash "$here/wine/winerun.sh" "$prefix" "$arch" "$@"; }

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# A certificate authority for this run and the simulator's certificate for "localhost".
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$run/run-ca.key" -out "$run/run-ca.pem" \
  -subj "/CN=Ombi run authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$run/api.key" -out "$run/api.csr" -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n' \
  >"$run/api.ext"
openssl x509 -req -in "$run/api.csr" -CA "$run/run-ca.pem" -CAkey "$run/run-ca.key" -CAcreateserial -days 2 \
  -extfile "$run/api.ext" -out "$run/api.pem" 2>/dev/null

# The simulator.
ports=$run/simulator.json
rm -f "$ports"
mkdir -p "$run/files"
setsid python3 "$OMBI_ROOT/tools/simulator/ombisim.py" --ports-file "$ports" --tls-cert "$run/api.pem" \
  --tls-key "$run/api.key" --files-dir "$run/files" </dev/null >"$run/simulator.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$ports" ] && break; sleep 0.1; done
[ -s "$ports" ] || { cat "$run/simulator.log" >&2; ombi_die "the simulator did not start"; }
port() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$ports" "$1"; }

# The program's settings: every server is the simulator's.
# The label client's sign-on server and label page are the file server's.
files_base=$(port files_base)
printf '[general]\r\nupload_server=127.0.0.1\r\nupload_port=%s\r\n[ombi]\r\napi_base=%s\r\nupdate_base=%s\r\nfile_server=%s\r\nsso_server=%ssso\r\npage_server=%spages/\r\n' \
  "$(port sheet)" "$(port api_tls_base)" "$(port update_base)" "$files_base" "$files_base" "$files_base" \
  >"$program_dir/debugset.ini"

# The run's prefix (made on first use by winerun.sh) draws on a display, and trusts the run's
# authority: a certificate in the current user's root store is a registry value holding its DER
# bytes as property 32.
winerun reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null 2>&1 || true
python3 - "$run/run-ca.pem" "$run/trust.reg" <<'EOF'
import base64, hashlib, struct, sys
pem = open(sys.argv[1]).read()
der = base64.b64decode("".join(l for l in pem.splitlines() if l and not l.startswith("-----")))
blob = struct.pack("<III", 32, 1, len(der)) + der
key = r"HKEY_CURRENT_USER\Software\Microsoft\SystemCertificates\Root\Certificates" + "\\" + hashlib.sha1(der).hexdigest().upper()
text = "Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n\"Blob\"=hex:%s\r\n" % (key, ",".join("%02x" % b for b in blob))
open(sys.argv[2], "wb").write(text.encode("utf-16"))
EOF
winerun regedit /S "Z:${run//\//\\}\\trust.reg" >/dev/null 2>&1

ombi_log "simulator: API $(port api_tls_base), sheet server port $(port sheet)"
ombi_log "demo account: $demo_account / $demo_password"

if [ -n "${DISPLAY:-}" ]; then
  winerun "$program_dir/OmbiMarking.exe" &
  program=$!
  pids+=($program)
  # The scanner stand-in plays the scanner: each Enter writes ten sheets into the default scan
  # folder on the desktop, which the teacher chooses on the exam page.
  scanner=$tree/tools/scanner/ScannerSim.exe
  profile=$(winerun cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
  folder="$profile\\Desktop\\Ombi阅卷扫描目录"
  if [ -t 0 ] && [ -f "$scanner" ]; then
    ombi_log "sign in, choose an exam and the desktop's scan folder; once the scanning page shows,"
    ombi_log "press Enter here and the scanner stand-in writes ten sheets into $folder"
    first=1
    while kill -0 "$program" 2>/dev/null; do
      if read -r -t 1 _; then
        winerun "$scanner" --folder "$folder" --pages 20 --ppm 120 --mode rename --first "$first" \
          >>"$run/scanner.log" 2>&1 &
        first=$((first + 20))
      fi
    done
  fi
  wait "$program" 2>/dev/null || true
  exit 0
fi

# No display: under Xvfb, whose screen is also a file that the screenshots are made from.
[ -f "$driver" ] || ombi_die "no $driver: build first"
shots=$run/screenshots-$(date +%Y%m%d-%H%M%S)
mkdir -p "$shots/fb"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -fbdir "$shots/fb" -nolisten tcp >"$run/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -f "$shots/fb/Xvfb_screen0" ] && break; sleep 0.1; done
export DISPLAY=$display

screenshot() {  # name
  python3 - "$shots/fb/Xvfb_screen0" "$shots/$1.png" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
fields = struct.unpack(">25I", data[:100])
header_size, width, height = fields[0], fields[4], fields[5]
byte_order, bits, line = fields[7], fields[11], fields[12]
masks, colours = fields[14:17], fields[19]
start = header_size + 12 * colours
def shift(mask):
    return (mask & -mask).bit_length() - 1
rows = bytearray()
step = bits // 8
for y in range(height):
    rows.append(0)
    at = start + y * line
    for x in range(width):
        raw = data[at + x * step: at + x * step + step]
        value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
        rows.extend((value & m) >> shift(m) for m in masks)
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
EOF
}

winerun "$program_dir/OmbiMarking.exe" >"$run/program.log" 2>&1 &
program=$!
pids+=($program)
status=0
if winerun "$driver" wait 120000 >/dev/null 2>&1; then
  sleep 1
  screenshot 1-sign-in-window
fi
if winerun "$driver" "$demo_account" "$demo_password" 120000 >"$run/driver.log" 2>&1; then
  sleep 2
  screenshot 2-operation-window
else
  status=1
  screenshot 2-failure
fi
cat "$run/driver.log" >&2
python3 - "$(port control_url)" >"$run/signins.txt" <<'EOF'
import json, sys, urllib.request
record = json.load(urllib.request.urlopen(sys.argv[1] + "record"))
print(" ".join(s.get("account") or "?" for s in record.get("signins", [])))
EOF
winerun "$driver" exit >/dev/null 2>&1 || true
wait "$program" 2>/dev/null || true
rm -rf "$shots/fb"
ombi_log "accounts the simulator saw signing in: $(cat "$run/signins.txt")"
ombi_log "screenshots: $shots"
exit $status
