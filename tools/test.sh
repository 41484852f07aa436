#!/usr/bin/env bash
# Does all set-up, builds everything and runs every test under Wine.
# The shipped 32-bit build is always built. The tests run on it where this machine can run 32-bit
# code; on a kernel without ia32 emulation they run on the x86_64 build of the same sources.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"

started=$SECONDS
test_arch=$(ombi_test_arch)
archs=(i686)
[ "$test_arch" = i686 ] || archs+=("$test_arch")

bash "$here/setup.sh" "${archs[@]}"
ombi_log "set-up done in $((SECONDS - started)) s"

for arch in "${archs[@]}"; do
  ombi_log "building $arch"
  if [ "$arch" = "$test_arch" ]; then
    OMBI_BUILD_TESTS=ON bash "$here/build.sh" "$arch"
  else
    # Only the shipped programs and libraries: this machine cannot run these tests.
    OMBI_BUILD_TESTS=OFF bash "$here/build.sh" "$arch"
  fi
done
[ "$test_arch" = i686 ] || ombi_log "this machine cannot run 32-bit code: testing the $test_arch build"

tree=${OMBI_BUILD_DIR:-$OMBI_ROOT/build}/$test_arch
cd "$tree"
status=0
ctest --output-on-failure -j"${OMBI_TEST_JOBS:-$(nproc)}" "$@" || status=$?
ombi_log "finished in $((SECONDS - started)) s"
exit $status
