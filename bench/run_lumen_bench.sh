#!/usr/bin/env bash
# Runs the page process benchmark against a simulator of its own.
# usage: bench/run_lumen_bench.sh BUILD_TREE [ROUNDS]   (BUILD_TREE: e.g. build/x86_64)
set -euo pipefail
tree=$(cd "${1:?build tree}" && pwd); rounds=${2:-10}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$(basename "$tree")
cmake --build "$tree" --target lumen_bench >/dev/null
work=$(mktemp -d /tmp/lumen-bench.XXXXXX)
fixture="$root/tools/simulator/fixture.sh"
bash "$fixture" start "$work/ports.json" "$work/files"
trap 'bash "$fixture" stop "$work/ports.json" "$work/files"; rm -rf "$work"' EXIT
port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"])' "$work/ports.json")
bash "$root/tools/wine/winerun.sh" "$tree/wineprefix" "$arch" "$tree/bench/lumen_bench.exe" \
  "http://127.0.0.1:$port/browser/label.html" "$rounds"
