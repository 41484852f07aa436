#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix; ctest uses it as the emulator.
# usage: winerun.sh PREFIX ARCH PROGRAM [ARGS...]
# The prefix is made on first use as a copy of a template prefix (made once, serialised with a
# lock), one wineserver is kept alive for the whole run, and the program's exit code is passed
# through. On a kernel that runs no 32-bit code, an i686 program runs through QEMU's i386 emulator
# in a private namespace (i386ns.sh).
#
# OMBI_OWN_PREFIX=<name> gives the program a prefix of its own, a fresh copy of the template in
# PREFIX.own/<name>, for a program that writes per-user or machine-wide folders or names
# machine-wide objects; its wineserver and everything it started end with the program.
#
# OMBI_MACHINE_LOCK=<name> runs the program holding a lock of that name that every checkout on this
# machine shares (tools/lib/machine-lock.sh), for a program that listens on a fixed port.
# OMBI_RUN_TIMEOUT=<seconds> bounds a test program's run from when it starts (after the lock's
# wait), and OMBI_START_TIMEOUT=<seconds> the time until it reaches its own first line; bound.sh
# ends it at either and says where it stood, and starts once more a program that never reached its
# first line.
#
# A test program keeps a record of its run (tests/support/RunRecord.cpp), in the file that
# OMBI_RUN_RECORD_FILE names or else one of this script's own. Wine's server kills a process whose
# last thread has ended and that is still there a moment later; on a loaded machine that can catch a
# program on its way out after a clean run, and a record that all its tests passed then stands in
# for the killed program's status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:?prefix}; arch=${2:?arch}; shift 2

if [ -n "${OMBI_MACHINE_LOCK:-}" ]; then
  lock=$OMBI_MACHINE_LOCK
  unset OMBI_MACHINE_LOCK
  exec bash "$here/../lib/machine-lock.sh" "$lock" bash "${BASH_SOURCE[0]}" "$prefix" "$arch" "$@"
fi

if [ -n "${OMBI_RUN_TIMEOUT:-}" ]; then
  run_bound=$OMBI_RUN_TIMEOUT start_bound=${OMBI_START_TIMEOUT:-$OMBI_RUN_TIMEOUT}
  unset OMBI_RUN_TIMEOUT OMBI_START_TIMEOUT
  exec bash "$here/bound.sh" "$start_bound" "$run_bound" "$prefix" "$arch" "$@"
fi

case "$arch" in
  i686)   export WINEARCH=win32 WINELOADER=/usr/lib/wine/wine ;;
  x86_64) export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 ;;
  *) echo "winerun: unknown architecture $arch" >&2; exit 2 ;;
esac
if [ "$arch" = i686 ] && [ -z "${OMBI_I386_NAMESPACE:-}" ] && ! "$WINELOADER" --version >/dev/null 2>&1; then
  exec bash "$here/i386ns.sh" bash "${BASH_SOURCE[0]}" "$prefix" "$arch" "$@"
fi

export WINEDEBUG=${OMBI_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mshtml=;mscoree="
# zh_CN.UTF-8 makes the ANSI code page 936, as on the teachers' machines.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver32
export WINESERVER

# A copy of a prefix; the system folders' files, which nothing writes, are hard links.
system_folders=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
copy_prefix() {  # from to
  local from=$1 to=$2 folder
  [ -d "$to" ] && WINEPREFIX=$to "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$to"
  mkdir -p "$to"
  tar -C "$from" --exclude=./.ombi-prefix "${system_folders[@]/#/--exclude=./}" -cf - . | tar -C "$to" -xf -
  for folder in "${system_folders[@]}"; do
    [ -d "$from/$folder" ] && cp -al "$from/$folder" "$to/$folder"
  done
  return 0
}

# prefix_ready PREFIX MAKE...: runs MAKE under the prefix's lock unless the prefix is current.
want=$(sha256sum < "$here/prefix.sh" | cut -c1-12)-$arch
prefix_ready() {
  local target=$1; shift
  [ "$(cat "$target/.ombi-prefix" 2>/dev/null)" = "$want" ] && return 0
  mkdir -p "$(dirname "$target")"
  exec 9>"$target.lock"
  flock 9
  if [ "$(cat "$target/.ombi-prefix" 2>/dev/null)" != "$want" ]; then
    "$@"
    echo "$want" > "$target/.ombi-prefix"
  fi
  flock -u 9
  exec 9>&-
}
# Wine boots one template per tree; the tree's prefix and the programs' own are copies of it.
template=$prefix.template
make_template() { WINEPREFIX=$template bash "$here/prefix.sh" "$template" "$arch" >&2; }
prefix_ready "$template" make_template
prefix_ready "$prefix" copy_prefix "$template" "$prefix"

# run_program PROGRAM [ARGS...]: runs it and sets status to its exit status, or to 0 when Wine
# killed it after it recorded that all its tests passed.
run_program() {
  local record=${OMBI_RUN_RECORD_FILE:-} own=
  unset OMBI_RUN_RECORD_FILE
  if [ -z "$record" ]; then
    record=$(mktemp "${TMPDIR:-/tmp}/ombi-run.XXXXXX")
    own=1
  fi
  export OMBI_RUN_RECORD="Z:${record//\//\\}"
  status=0
  "$WINELOADER" "$@" || status=$?
  if [ "$status" = 137 ] && [ "$(tail -n 1 "$record" 2>/dev/null)" = passed ]; then
    echo "winerun: $1 was killed on its way out after all its tests passed" >&2
    status=0
  fi
  [ -z "$own" ] || rm -f "$record"
  unset OMBI_RUN_RECORD
}

if [ -n "${OMBI_OWN_PREFIX:-}" ]; then
  own=$prefix.own/$OMBI_OWN_PREFIX
  mkdir -p "$prefix.own"
  exec 9>"$own.lock"
  flock 9
  # The copy is fresh on every run; what a previous run left ends first.
  copy_prefix "$template" "$own"
  export WINEPREFIX=$own
  "$WINESERVER" -p30 </dev/null >/dev/null 2>&1 || true
  run_program "$@"
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  exit $status
fi

export WINEPREFIX=$prefix
# One server for the whole test run: it stays up a while after its last program ends. It and
# Wine's own background programs are started here, detached from the caller's output, so that
# ctest does not wait for them to close its pipes.
"$WINESERVER" -p30 </dev/null >/dev/null 2>&1 || true
"$WINELOADER" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
run_program "$@"
exit $status
