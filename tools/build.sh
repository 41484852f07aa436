#!/usr/bin/env bash
# Configures and builds one target architecture into build/<arch> (i686 by default).
# usage: tools/build.sh [i686|x86_64] [extra cmake --build arguments]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"
arch=${1:-i686}; shift || true
tree=${OMBI_BUILD_DIR:-$OMBI_ROOT/build}/$arch
prefix=$OMBI_CACHE/deps/$arch/prefix

if [ ! -f "$tree/build.ninja" ]; then
  cmake -S "$OMBI_ROOT" -B "$tree" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$OMBI_ROOT/cmake/toolchain-mingw.cmake" \
    -DOMBI_ARCH="$arch" -DOMBI_DEPS_PREFIX="$prefix" >/dev/null
fi
# OMBI_BUILD_TESTS=OFF leaves the test programs out of the tree (ON puts them back).
if [ -n "${OMBI_BUILD_TESTS:-}" ]; then
  cmake "$tree" -DOMBI_BUILD_TESTS="$OMBI_BUILD_TESTS" >/dev/null
fi
cmake --build "$tree" -j"${OMBI_JOBS:-$(nproc)}" "$@"
