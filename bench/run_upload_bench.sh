#!/usr/bin/env bash
# Runs the upload benchmark against a simulator of its own.
# usage: bench/run_upload_bench.sh BUILD_TREE [PAIRS]   (BUILD_TREE: e.g. build/x86_64)
set -euo pipefail
tree=$(cd "${1:?build tree}" && pwd); pairs=${2:-300}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$(basename "$tree")
cmake --build "$tree" --target upload_bench >/dev/null
work=$(mktemp -d /tmp/upload-bench.XXXXXX)
fixture="$root/tools/simulator/fixture.sh"
bash "$fixture" start "$work/ports.json" "$work/files"
trap 'bash "$fixture" stop "$work/ports.json" "$work/files"; rm -rf "$work"' EXIT
UPLOAD_SIM_PORTS="$work/ports.json" bash "$root/tools/wine/winerun.sh" "$tree/wineprefix" "$arch" \
  "$tree/bench/upload_bench.exe" "$pairs"
