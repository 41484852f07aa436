#!/usr/bin/env bash
# Does all set-up, builds everything and runs every test under Wine.
# Where this machine runs 32-bit code natively, every test runs on the shipped i686 build. Where its
# kernel runs none, the whole suite runs on the x86_64 build of the same sources and the tests
# that cross a module or process boundary (ctest label "boundary") run on the shipped i686 build
# as well, through QEMU's i386 emulator, but for those that hold a program to a wall-clock time
# (label "wall_clock"); where the emulator's namespace is refused too, only the x86_64 build is
# tested. OMBI_TEST_ARCH=i686 runs every test on i686, OMBI_TEST_ARCH=x86_64 on
# x86_64 only. Arguments go to each ctest run.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"

started=$SECONDS
bash "$here/setup.sh" i686 x86_64
ombi_log "set-up done in $((SECONDS - started)) s"

# A version manager's python3 is a script that looks the interpreter up on every start, which on a
# loaded machine takes tens of seconds, and the simulator fixtures start Python under a time limit.
# The build and the tests call the interpreter itself, through a link put first on the path.
python=$(python3 -c 'import sys; print(sys.executable)')
if [ -n "$python" ]; then
  links=${OMBI_BUILD_DIR:-$OMBI_ROOT/build}/bin
  mkdir -p "$links"
  ln -sfn "$python" "$links/python3"
  export PATH=$links:$PATH
fi

runner=$(ombi_win32_runner)
# Each run: <arch>:<ctest selection>
case "${OMBI_TEST_ARCH:-}:$runner" in
  i686:)   ombi_die "this machine cannot run the 32-bit build (no 32-bit kernel support, no i386 emulator)" ;;
  i686:*)  runs=("i686:") ;;
  x86_64:*) runs=("x86_64:") ;;
  :native) runs=("i686:") ;;
  :emulated) runs=("x86_64:" "i686:-L boundary -LE wall_clock") ;;
  :) ombi_log "this machine runs no 32-bit code and refuses the emulator's namespace or binfmt_misc: testing the x86_64 build only"
     runs=("x86_64:") ;;
  *) ombi_die "OMBI_TEST_ARCH must be i686 or x86_64" ;;
esac
tested=" ${runs[*]%%:*} "

for arch in i686 x86_64; do
  if [[ $tested == *" $arch "* ]]; then
    ombi_log "building $arch"
    OMBI_BUILD_TESTS=ON bash "$here/build.sh" "$arch"
  elif [ "$arch" = i686 ]; then
    # The shipped programs and libraries are always built, without the test programs.
    ombi_log "building $arch (programs only)"
    OMBI_BUILD_TESTS=OFF bash "$here/build.sh" "$arch"
  fi
done
ombi_log "built in $((SECONDS - started)) s"

# A Wine program that lives as long as a tree's tests keeps that tree's wineserver and Wine's own
# background programs (desktop, services) up. Otherwise, when they have ended between two tests,
# the next test starts them again, they inherit its output pipe, and ctest waits for them to close
# it long after the test has ended. The keeper reads a pipe that only this script writes to:
# closing it ends the keeper. It starts before anything else runs in the prefix; then the prefix is
# made and Wine's desktop is brought up, both with this script's output left out.
keeper_pid=
start_prefix_keeper() {  # tree arch
  local fifo=$1/Testing/prefix-keeper.fifo
  rm -f "$fifo"
  mkfifo "$fifo"
  exec 8<>"$fifo"
  bash "$here/wine/winerun.sh" "$1/wineprefix" "$2" cmd.exe <"$fifo" >/dev/null 2>&1 8<&- &
  keeper_pid=$!
  # The tree's Wine prefix is made before the tests, so that no test's time limit pays for it.
  bash "$here/wine/winerun.sh" "$1/wineprefix" "$2" cmd /c exit 0 </dev/null >/dev/null 2>&1 8<&- \
    || ombi_log "the $2 Wine prefix could not be made ahead; the first test makes it"
  # A program with a window needs the desktop, which Wine starts on first need.
  bash "$here/wine/winerun.sh" "$1/wineprefix" "$2" rundll32.exe user32.dll,GetDesktopWindow \
    </dev/null >/dev/null 2>&1 8<&- || true
}
stop_prefix_keeper() {
  [ -n "$keeper_pid" ] || return 0
  exec 8>&-
  local tries=0
  while kill -0 "$keeper_pid" 2>/dev/null && [ $tries -lt 50 ]; do
    sleep 0.2
    tries=$((tries + 1))
  done
  kill "$keeper_pid" 2>/dev/null || true
  wait "$keeper_pid" 2>/dev/null || true
  keeper_pid=
}
trap stop_prefix_keeper EXIT

status=0 passed=0 failed=0
for run in "${runs[@]}"; do
  arch=${run%%:*}
  read -r -a selection <<< "${run#*:}"
  tree=${OMBI_BUILD_DIR:-$OMBI_ROOT/build}/$arch
  log=$tree/Testing/ombi-test.log
  mkdir -p "$(dirname "$log")"
  # Programs started once more because Wine's start or the emulator held them up (tools/wine/bound.sh).
  retries=$tree/Testing/ombi-retries.log
  rm -f "$retries"
  start_prefix_keeper "$tree" "$arch"
  ombi_log "testing $arch${selection[*]:+ (${selection[*]})}"
  part_started=$SECONDS
  (cd "$tree" && OMBI_RETRY_LOG=$retries ctest --output-on-failure -j"${OMBI_TEST_JOBS:-$(nproc)}" \
    "${selection[@]}" "$@") 2>&1 8<&- | tee "$log" 8<&- || status=1
  if [ -s "$retries" ]; then
    { echo "Started once more after Wine's start or the emulator held them up:"; cat "$retries"; } | tee -a "$log" >&2
  fi
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
  [ -n "$summary" ] || status=1
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$summary")
  passed=$((passed + ${total:-0} - ${bad:-0})) failed=$((failed + ${bad:-0}))
  stop_prefix_keeper
  ombi_log "$arch: ${summary:-no summary} in $((SECONDS - part_started)) s"
done
ombi_log "finished in $((SECONDS - started)) s"
echo "total: $passed passed, $failed failed"
[ "$failed" = 0 ] || status=1
exit $status
