#!/usr/bin/env bash
# Starts or stops the platform simulator around a group of tests (a ctest fixture).
# usage: fixture.sh start|stop PORTS_FILE FILES_DIR
set -euo pipefail
action=${1:?action}; ports=${2:?ports file}; files=${3:?files folder}
simulator=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/simulator/ombisim.py

stop() {
  [ -s "$ports" ] || return 0
  local pid
  pid=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["pid"])' "$ports")
  kill "$pid" 2>/dev/null || true
  # A clean stop removes the ports file.
  for _ in $(seq 50); do [ -e "$ports" ] || return 0; sleep 0.1; done
  rm -f "$ports"
}

case "$action" in
  start)
    stop  # one left behind by an interrupted run
    mkdir -p "$files"
    setsid python3 "$simulator" --ports-file "$ports" --files-dir "$files" \
      </dev/null >"$ports.log" 2>&1 &
    for _ in $(seq 200); do
      [ -s "$ports" ] && exit 0
      sleep 0.1
    done
    echo "the simulator did not start:" >&2
    cat "$ports.log" >&2
    exit 1 ;;
  stop) stop ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
