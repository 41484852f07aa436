#!/usr/bin/env bash
# Runs the upload road soak against a simulator of its own.
# usage: bench/run_pipeline_soak.sh BUILD_TREE [SHEETS] [PAGES_PER_MINUTE] [FAULT_INTERVAL_S]   (BUILD_TREE: e.g. build/x86_64)
# With PIPELINE_SOAK_SCANNER=external the pages are drawn by a separate ScannerSim.exe.
set -euo pipefail
tree=$(cd "${1:?build tree}" && pwd); shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$(basename "$tree")
cmake --build "$tree" --target pipeline_soak >/dev/null
if [ "${PIPELINE_SOAK_SCANNER:-}" = external ]; then
  cmake --build "$tree" --target ScannerSim >/dev/null
  export PIPELINE_SOAK_SCANNER="Z:$(find "$tree/tools" -name ScannerSim.exe | head -1)"
fi
work=$(mktemp -d /tmp/pipeline-soak.XXXXXX)
fixture="$root/tools/simulator/fixture.sh"
bash "$fixture" start "$work/ports.json" "$work/files"
trap 'bash "$fixture" stop "$work/ports.json" "$work/files"; rm -rf "$work"' EXIT
UPLOAD_SIM_PORTS="$work/ports.json" bash "$root/tools/wine/winerun.sh" "$tree/wineprefix" "$arch" \
  "$tree/bench/pipeline_soak.exe" "$@"
