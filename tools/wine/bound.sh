#!/usr/bin/env bash
# Runs a test program through winerun.sh within time bounds, and says where it stood when a bound
# ends it. The program's run record (tests/support/RunRecord.cpp) tells how far it got:
# - one that has not reached its own first line START_SECONDS after it started is held up in Wine's
#   start or the emulator, not in its own code: it is ended and started once more (once), and the
#   retry is logged, also in $OMBI_RETRY_LOG when that is set; one that fails before its own first
#   line is started once more in the same way;
# - one still running RUN_SECONDS after it started is ended, with the test it stopped in.
# Either way the threads of its processes are described (state, processor time, the call each one
# waits in), with Wine's background programs in its prefix, and the status is 124, as timeout(1)
# gives. The program runs in a process group of its own, which is ended whole.
# usage: bound.sh START_SECONDS RUN_SECONDS PREFIX ARCH PROGRAM [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
start_bound=$1 run_bound=$2; shift 2
prefix=$1 program=$3
name=${program##*/}
[ "$start_bound" -le "$run_bound" ] || start_bound=$run_bound
wine_prefix=$prefix
[ -z "${OMBI_OWN_PREFIX:-}" ] || wine_prefix=$prefix.own/$OMBI_OWN_PREFIX

work=$(mktemp -d "${TMPDIR:-/tmp}/ombi-bound.XXXXXX")
trap 'rm -rf "$work"' EXIT
record=$work/record
export OMBI_RUN_RECORD_FILE=$record
# The watchdog sleeps by reading a pipe that nobody writes to: a sleep in a process of its own
# could outlive it holding ctest's output pipe.
mkfifo "$work/idle"
exec 3<>"$work/idle"
pause() { read -r -t "$1" -u 3 _ || true; }

report() { echo "winerun: $*" | tee -a "$work/report" >&2; }

# Processor seconds of a process or thread from its stat line.
cpu_seconds() {  # /proc/<pid>[/task/<tid>]
  local stat fields
  stat=$(cat "$1/stat" 2>/dev/null) || return 0
  read -r -a fields <<< "${stat##*) }"
  awk -v ticks="$(getconf CLK_TCK)" -v t="$((${fields[11]:-0} + ${fields[12]:-0}))" 'BEGIN { printf "%.1f", t / ticks }'
}

# The system call a thread waits in, with the file a descriptor argument names.
syscall_names=([0]=read [1]=write [7]=poll [23]=select [34]=pause [35]=nanosleep [43]=accept
  [45]=recvfrom [47]=recvmsg [61]=wait4 [73]=flock [128]=rt_sigtimedwait [130]=rt_sigsuspend
  [202]=futex [230]=clock_nanosleep [232]=epoll_wait [270]=pselect6 [271]=ppoll [281]=epoll_pwait
  [288]=accept4)
waits_in() {  # /proc/<pid> /proc/<pid>/task/<tid>
  local call number name fd target
  call=$(cat "$2/syscall" 2>/dev/null) || { echo "?"; return; }
  read -r number fd _ <<< "$call"
  case $number in
    running) echo running; return ;;
    -1) echo "no system call"; return ;;
  esac
  name="system call $number"
  [ "$(uname -m)" != x86_64 ] || name=${syscall_names[$number]:-$name}
  case $name in
    read|write|recvfrom|recvmsg|accept|accept4|flock)
      target=$(readlink "$1/fd/$((fd))" 2>/dev/null || echo ?)
      case $target in
        pipe:*) echo "$name(fd $((fd)): $target, $(pipe_holders "$1" "$target"))" ;;
        *) echo "$name(fd $((fd)): $target)" ;;
      esac ;;
    *) echo "$name" ;;
  esac
}

# Who else holds a pipe. A Wine thread that waits on its server reads a pipe the wineserver holds
# the other end of; a pipe to a child process (a helper Wine forks, say) is held by that child.
pipe_holders() {  # /proc/<pid> pipe:[inode]
  local pattern=${2//[/\\[} pid holders=
  pattern=${pattern//]/\\]}
  for pid in $(find /proc/[0-9]*/fd -maxdepth 1 -lname "$pattern" 2>/dev/null | cut -d/ -f3 | sort -u); do
    [ "/proc/$pid" = "$1" ] || holders+="${holders:+, }$(cat "/proc/$pid/comm" 2>/dev/null) $pid"
  done
  echo "other end held by ${holders:-no other process}"
}

describe_process() {  # pid
  local proc=/proc/$1 task libraries
  [ -d "$proc" ] || return 0
  report "  process $1 $(cat "$proc/comm" 2>/dev/null): $(tr '\0' ' ' < "$proc/cmdline" 2>/dev/null | cut -c1-160)"
  report "    $(cpu_seconds "$proc") s of processor time, $(ls "$proc/task" 2>/dev/null | wc -l) threads"
  # How far Wine's start got: the libraries mapped so far, the program's own among them.
  libraries=$(grep -oE '[^/ ]+\.(dll|DLL|exe|drv|sys)$' "$proc/maps" 2>/dev/null | awk '!seen[$0]++' | tr '\n' ' ' || true)
  [ -z "$libraries" ] || report "    libraries mapped: $libraries"
  for task in "$proc"/task/*; do
    local stat state
    stat=$(cat "$task/stat" 2>/dev/null) || continue
    state=${stat##*) }
    report "    thread ${task##*/} $(cat "$task/comm" 2>/dev/null): state ${state%% *}, $(cpu_seconds "$task") s," \
      "in $(waits_in "$proc" "$task") [kernel: $(cat "$task/wchan" 2>/dev/null)]"
  done
}

# The program's processes, and Wine's background programs in its prefix (services, devices,
# desktop), which it may wait for.
describe() {  # process group
  local pid members others
  # One pass over every process's stat line: its group is the fifth field, after "(name)".
  members=$(awk -v group="$1" '{ line = $0; sub(/.*\) /, "", line); split(line, f, " ")
    if (f[3] == group) { split(FILENAME, p, "/"); printf "%s ", p[3] } }' /proc/[0-9]*/stat 2>/dev/null || true)
  others=$(grep -lzxF "WINEPREFIX=$wine_prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true)
  report "the program's processes:"
  for pid in $members; do describe_process "$pid"; done
  report "Wine's other processes in $wine_prefix:"
  for pid in $others; do
    [[ " $members" == *" $pid "* ]] && continue
    report "  process $pid $(cat "/proc/$pid/comm" 2>/dev/null): $(cpu_seconds "/proc/$pid") s of processor time"
  done
}

# Where the program stood, from its run record.
standing() {
  local last age
  last=$(tail -n 1 "$record" 2>/dev/null || true)
  age=$(($(date +%s) - $(stat -c %Y "$record")))
  case $last in
    "in "*) echo "it stopped in ${last#in }, which started $age s before" ;;
    passed) echo "all its tests passed $age s before; it stopped on its way out" ;;
    failed) echo "its tests ended, some failed, $age s before; it stopped on its way out" ;;
    *) echo "it began $age s before and started no test" ;;
  esac
}

watch() {  # process group
  local waited=0
  until [ -s "$record" ] || [ "$waited" -ge "$start_bound" ]; do
    pause 1
    waited=$((waited + 1))
  done
  if [ -s "$record" ]; then
    echo "winerun: $name reached its own first line within $waited s" >&2
    pause $((run_bound - waited))
    echo run > "$work/verdict"
    report "$name did not end within $run_bound s: $(standing)"
  else
    echo start > "$work/verdict"
    report "$name did not reach its own first line within $start_bound s: Wine's start or the emulator held it up"
  fi
  describe "$1"
  kill -KILL -- "-$1" 2>/dev/null || true
  # A prefix of the program's own ends with it: its background programs left the program's
  # process group and would hold on to the caller's output.
  if [ "$wine_prefix" != "$prefix" ]; then
    kill -KILL $(grep -lzxF "WINEPREFIX=$wine_prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3) 2>/dev/null || true
  fi
}

for attempt in 1 2; do
  rm -f "$record" "$work/verdict" "$work/report"
  # Not a process group leader, so setsid makes this process the leader of a new one.
  started=$SECONDS
  setsid bash "$here/winerun.sh" "$@" 3>&- &
  program_group=$!
  watch "$program_group" &
  watchdog=$!
  status=0
  wait "$program_group" 2>/dev/null || status=$?
  if [ -e "$work/verdict" ]; then
    wait "$watchdog" || true
    status=124
  else
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    echo "winerun: $name ended after $((SECONDS - started)) s" >&2
    # Failed with an empty run record: it ended in Wine's start, before any code of its own.
    if [ "$status" != 0 ] && [ ! -s "$record" ]; then
      echo start > "$work/verdict"
      report "$name ended with status $status before its own first line: Wine's start or the emulator ended it"
    fi
  fi
  [ "$(cat "$work/verdict" 2>/dev/null)" = start ] && [ "$attempt" = 1 ] || break
  echo "winerun: starting $name once more" >&2
  if [ -n "${OMBI_RETRY_LOG:-}" ]; then
    { echo "$name ($wine_prefix), started once more at $(date '+%F %T'):"; cat "$work/report"; } >> "$OMBI_RETRY_LOG"
  fi
done
exit "$status"
