#!/usr/bin/env bash
# Starts or stops the platform simulators that the HTTP tests talk to over TLS (a ctest fixture).
# usage: tls_simulators.sh start|stop FOLDER
#
# start makes, in FOLDER, a certificate authority for this run (test-ca.pem, trusted only by the
# test program, inside its own Wine prefix) and three simulators, each with its ports file:
#   trusted.json    the API for "localhost", certificate issued by the test authority
#   unknown.json    the API for "localhost", certificate issued by an authority nobody trusts
#   wrongname.json  the API for "wrong.example", certificate issued by the test authority
set -euo pipefail
action=${1:?action}; folder=${2:?folder}
simulator=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/simulator/ombisim.py
servers=(trusted unknown wrongname)

stop_one() {
  local ports=$folder/$1.json pid
  [ -s "$ports" ] || return 0
  pid=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["pid"])' "$ports")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do [ -e "$ports" ] || return 0; sleep 0.1; done
  rm -f "$ports"
}

authority() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$folder/$1.key" -out "$folder/$1.pem" \
    -subj "/CN=Ombi test authority $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

server_certificate() {  # name host authority
  openssl req -newkey rsa:2048 -nodes -keyout "$folder/$1.key" -out "$folder/$1.csr" -subj "/CN=$2" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n' \
    "$2" >"$folder/$1.ext"
  openssl x509 -req -in "$folder/$1.csr" -CA "$folder/$3.pem" -CAkey "$folder/$3.key" -CAcreateserial \
    -days 2 -extfile "$folder/$1.ext" -out "$folder/$1.pem" 2>/dev/null
}

case "$action" in
  start)
    for name in "${servers[@]}"; do stop_one "$name"; done  # left behind by an interrupted run
    mkdir -p "$folder"
    authority test-ca
    authority rogue-ca
    server_certificate trusted localhost test-ca
    server_certificate unknown localhost rogue-ca
    server_certificate wrongname wrong.example test-ca
    for name in "${servers[@]}"; do
      setsid python3 "$simulator" --ports-file "$folder/$name.json" \
        --tls-cert "$folder/$name.pem" --tls-key "$folder/$name.key" --files-dir "$folder/files" \
        </dev/null >"$folder/$name.log" 2>&1 &
    done
    mkdir -p "$folder/files"
    for name in "${servers[@]}"; do
      for _ in $(seq 200); do [ -s "$folder/$name.json" ] && continue 2; sleep 0.1; done
      echo "the simulator $name did not start:" >&2
      cat "$folder/$name.log" >&2
      exit 1
    done ;;
  stop) for name in "${servers[@]}"; do stop_one "$name"; done ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
