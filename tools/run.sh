#!/usr/bin/env bash
# Runs the marking client against the local simulator.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"
ombi_die "the marking client is not built yet: nothing to run"
