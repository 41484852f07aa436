#!/usr/bin/env bash
# Makes the setup programs of the update tests (a ctest fixture): a certificate authority made for
# the run (update-ca.pem, trusted only by the test programs inside their own Wine prefix), another
# authority nobody trusts, and copies of the test setup program:
#   signed.exe          signed by "Ombi Test Publisher" under the trusted authority
#   unsigned.exe        not signed
#   tampered.exe        signed.exe with one byte of its code changed after signing
#   other.exe           signed by "Other Publisher" under the trusted authority
#   untrusted.exe       signed by "Ombi Test Publisher" under the untrusted authority, whose
#                       certificate the signature carries
#   unknown-issuer.exe  the same without the authority's certificate: its chain reaches no root
#   library.exe         a signed DLL: it verifies, but cannot be started
# usage: sign_setups.sh FOLDER SETUP_EXE SETUP_DLL
set -euo pipefail
folder=${1:?folder}; setup=${2:?setup program}; library=${3:?setup library}
mkdir -p "$folder"
cd "$folder"
rm -f ./*.exe ./*.pem ./*.key ./*.csr ./*.ext ./*.srl

authority() {  # name
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$1.key" -out "$1.pem" \
    -subj "/CN=Ombi test update authority $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

signer() {  # name subject authority
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

sign() {  # signer in out [osslsigncode options]
  local who=$1 in=$2 out=$3
  shift 3
  osslsigncode sign -certs "$who.pem" -key "$who.key" -n "Ombi marking setup" -h sha256 "$@" \
    -in "$in" -out "$out" >/dev/null
}

authority update-ca
authority stranger-ca
signer publisher "Ombi Test Publisher" update-ca
signer other "Other Publisher" update-ca
signer untrusted "Ombi Test Publisher" stranger-ca

cp "$setup" unsigned.exe
sign publisher "$setup" signed.exe
sign other "$setup" other.exe
sign untrusted "$setup" untrusted.exe -ac stranger-ca.pem
sign untrusted "$setup" unknown-issuer.exe
sign publisher "$library" library.exe

# One byte in the middle of the first section's data, which the signature's image hash covers.
cp signed.exe tampered.exe
python3 - tampered.exe <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
raw_size, raw_offset = struct.unpack_from("<II", data, sections + 16)
data[raw_offset + raw_size // 2] ^= 0xFF
open(sys.argv[1], "wb").write(data)
PY
osslsigncode verify -CAfile update-ca.pem -in signed.exe >/dev/null
