#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix; ctest uses it as the emulator.
# usage: winerun.sh PREFIX ARCH PROGRAM [ARGS...]
# The prefix is made and configured on first use (serialised with a lock), one wineserver is kept
# alive for the whole run, and the program's exit code is passed through.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:?prefix}; arch=${2:?arch}; shift 2

export WINEPREFIX=$prefix
export WINEDEBUG=${OMBI_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mshtml=;mscoree="
# zh_CN.UTF-8 makes the ANSI code page 936, as on the teachers' machines.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
case "$arch" in
  i686)   export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine ;;
  x86_64) export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 ;;
  *) echo "winerun: unknown architecture $arch" >&2; exit 2 ;;
esac
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver32
export WINESERVER

stamp=$prefix/.ombi-prefix
want=$(cat "$here/prefix.sh" | sha256sum | cut -c1-12)-$arch
if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    bash "$here/prefix.sh" "$prefix" "$arch" >&2
    echo "$want" > "$stamp"
  fi
  flock -u 9
  exec 9>&-
fi

# One server for the whole test run: it stays up a while after its last program ends. It and
# Wine's own background programs are started here, detached from the caller's output, so that
# ctest does not wait for them to close its pipes.
"$WINESERVER" -p30 </dev/null >/dev/null 2>&1 || true
"$WINELOADER" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
exec "$WINELOADER" "$@"
