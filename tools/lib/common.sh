# Shared by the project's shell scripts.
OMBI_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The dependency cache lives outside the checkout so that clones and clean builds reuse it.
OMBI_CACHE=${OMBI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ombi-marking}

ombi_log() { printf '[ombi] %s\n' "$*" >&2; }
ombi_die() { printf '[ombi] error: %s\n' "$*" >&2; exit 1; }

# The i686 build is the shipped one. Some kernels cannot run 32-bit code at all (ia32 emulation
# off): there 32-bit Wine runs through QEMU's user-mode i386 emulator in a private namespace
# (tools/wine/i386ns.sh), and where even that is refused the tests run on the x86_64 build of the
# same sources.
OMBI_QEMU_I386=$OMBI_CACHE/qemu-user/qemu-i386
ombi_runs_win32_natively() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
# How this machine runs 32-bit Wine: "native", "emulated", or nothing at all.
ombi_win32_runner() {
  if ombi_runs_win32_natively; then echo native
  elif bash "$OMBI_ROOT/tools/wine/i386ns.sh" /usr/lib/wine/wine --version >/dev/null 2>&1; then echo emulated
  fi
}
ombi_can_run_win32() { [ -n "$(ombi_win32_runner)" ]; }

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

# Debian 12's own qemu-user (7.2) cannot run 32-bit Wine: it fails to map Wine's shared data and
# misreads page faults. The release's backports suite has one that can. Only that package is
# fetched, with apt lists of its own (the suite's entries derived from the machine's own, as for
# the source entries above), and only its i386 emulator is kept in the cache: nothing is installed
# and nothing else can come from backports.
ombi_backports_entries() {  # codename folder
  local codename=$1 folder=$2 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in *ombi-*) continue ;; esac
    awk -v codename="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && match($0, /(^|\n)Suites:[^\n]*/) {
        line = substr($0, RSTART, RLENGTH)
        if (line !~ ("[: \t]" codename "([ \t]|$)")) next
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb")
        sub(/(^|\n)Suites:[^\n]*/, "\nSuites: " codename "-backports")
        print
      }' "$f"
  done > "$folder/backports.sources"
  if [ -f /etc/apt/sources.list ]; then
    sed -n "s/^deb \(\(\[[^]]*\] \)\?[^ ]*\) $codename \(.*\)/deb \1 $codename-backports \3/p" \
      /etc/apt/sources.list > "$folder/backports.list"
  fi
}

ombi_fetch_qemu_i386() {
  [ -x "$OMBI_QEMU_I386" ] && return 0
  local dest work codename version apt
  dest=$(dirname "$OMBI_QEMU_I386")
  mkdir -p "$dest"
  exec 7>"$dest.lock"
  flock 7
  if [ ! -x "$OMBI_QEMU_I386" ]; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || ombi_die "cannot tell this machine's Debian release"
    work=$(mktemp -d)
    mkdir -p "$work/parts" "$work/lists/partial" "$work/cache/archives/partial" "$work/root"
    ombi_backports_entries "$codename" "$work/parts"
    apt=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$work/parts"
      -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
    apt-get "${apt[@]}" update -qq >/dev/null || ombi_die "no $codename-backports in this machine's package sources"
    version=$(apt-cache "${apt[@]}" show --no-all-versions qemu-user 2>/dev/null | sed -n 's/^Version: //p')
    [ -n "$version" ] && dpkg --compare-versions "$version" ge 1:10 \
      || ombi_die "$codename-backports has no qemu-user 10 or newer (found: ${version:-none})"
    (cd "$work" && apt-get "${apt[@]}" download -qq "qemu-user=$version" >/dev/null)
    dpkg-deb -x "$work"/qemu-user_*.deb "$work/root"
    cp "$work/root/usr/bin/qemu-i386" "$OMBI_QEMU_I386.new"
    echo "$version" > "$dest/version"
    mv "$OMBI_QEMU_I386.new" "$OMBI_QEMU_I386"
    rm -rf "$work"
    ombi_log "QEMU's i386 emulator $version is in $dest"
  fi
  flock -u 7
  exec 7>&-
}
