#!/usr/bin/env bash
# Runs a command where 32-bit x86 programs run through QEMU's user-mode i386 emulator, for kernels
# that run no 32-bit code themselves: in a private user and mount namespace, binfmt_misc is mounted
# and 32-bit ELF files are registered for the emulator with the F flag (the emulator file is opened
# at registration, so it serves every program started inside, whatever their mounts). Nothing
# changes outside the namespace; it ends with the last process inside.
# usage: i386ns.sh COMMAND [ARGS...]   (the emulator is $OMBI_QEMU_I386 from tools/lib/common.sh)
set -euo pipefail

if [ "${1:-}" = --inside ]; then
  shift
  emulator=$1; shift
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  # 32-bit little-endian ELF executables and shared objects for i386 (as QEMU registers them).
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":ombi-i386:M::$magic:$mask:$emulator:F" > /proc/sys/fs/binfmt_misc/register
  export OMBI_I386_NAMESPACE=1
  exec "$@"
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../lib/common.sh"
[ -x "$OMBI_QEMU_I386" ] || { echo "i386ns: no emulator at $OMBI_QEMU_I386 (run tools/setup.sh)" >&2; exit 127; }
# --kill-child: the command goes when this script is killed (a test's time-out); what it left
# running in the background (a persistent wineserver, Wine's services) stays.
exec unshare --user --map-root-user --mount --fork --kill-child \
  bash "${BASH_SOURCE[0]}" --inside "$OMBI_QEMU_I386" "$@"
