# Shared by the project's shell scripts.
OMBI_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The dependency cache lives outside the checkout so that clones and clean builds reuse it.
OMBI_CACHE=${OMBI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ombi-marking}

ombi_log() { printf '[ombi] %s\n' "$*" >&2; }
ombi_die() { printf '[ombi] error: %s\n' "$*" >&2; exit 1; }

# The i686 build is the shipped one. Some kernels cannot run 32-bit code at all (ia32 emulation
# off): there the tests run on the x86_64 build of the same sources.
ombi_can_run_win32() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
ombi_test_arch() {
  if [ -n "${OMBI_TEST_ARCH:-}" ]; then echo "$OMBI_TEST_ARCH"
  elif ombi_can_run_win32; then echo i686
  else echo x86_64
  fi
}

ombi_have_deb_src() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

# Source entries are derived from the machine's own binary entries, so no archive address is
# written anywhere in the project.
ombi_add_deb_src() {
  ombi_have_deb_src && return 0
  local f out=/etc/apt/sources.list.d/ombi-deb-src
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in *ombi-deb-src*) continue ;; esac
    grep -q '^Types: *deb$' "$f" || continue
    sed 's/^Types: *deb$/Types: deb-src/' "$f" >> "$out.sources"
    echo >> "$out.sources"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >> "$out.list"
  fi
}
