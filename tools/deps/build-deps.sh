#!/usr/bin/env bash
# Cross-builds the third-party libraries for one target (i686 or x86_64) from Debian's source
# packages into the cache: $OMBI_CACHE/deps/<arch>/<name>-<version>-<recipe hash>/, merged into
# $OMBI_CACHE/deps/<arch>/prefix. A library whose key is already built is skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../lib/common.sh"

ARCH=${1:?usage: build-deps.sh i686|x86_64}
case "$ARCH" in i686|x86_64) ;; *) ombi_die "unknown architecture $ARCH" ;; esac
TRIPLE=$ARCH-w64-mingw32
TOOLCHAIN=$OMBI_ROOT/cmake/toolchain-mingw.cmake
JOBS=${OMBI_JOBS:-$(nproc)}
DEPS=$OMBI_CACHE/deps/$ARCH
SOURCES=$OMBI_CACHE/src
mkdir -p "$DEPS" "$SOURCES"
# One builder per architecture at a time.
exec 8>"$DEPS.lock"
flock 8

# Build order matters: later recipes may use earlier prefixes through $DEPS/prefix.
RECIPES=(zlib minizip jsoncpp pugixml tinyxml2 sqlite3 curl poco googletest libjpeg-turbo libpng
  netsurf freeimage)

recipe_hash() {
  local name=$1
  {
    cat "$here/recipes/$name.sh" "$TOOLCHAIN"
    cat "$here/patches/$name"/*.patch 2>/dev/null
    "$TRIPLE-gcc-posix" -dumpversion 2>/dev/null || true
  } | sha256sum | cut -c1-12
}

# Debian may list versions whose files are no longer served; take the newest that downloads and
# remember the choice for the same list of versions.
resolve_source() {
  local pkg=$1 listed key file v
  listed=$(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | sort -uVr)
  [ -n "$listed" ] || ombi_die "no source package $pkg: run tools/setup.sh as root"
  key=$(printf '%s' "$listed" | sha256sum | cut -c1-12)
  file=$SOURCES/$pkg.resolved
  if [ -f "$file" ] && [ "$(sed -n 1p "$file")" = "$key" ]; then
    sed -n 2p "$file"; return 0
  fi
  for v in $listed; do
    if (cd "$SOURCES" && apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1); then
      printf '%s\n%s\n' "$key" "$v" > "$file"
      echo "$v"; return 0
    fi
  done
  ombi_die "could not download any version of the source package $pkg"
}

unpack_source() {
  local pkg=$1 version=$2 dest=$3 dsc
  dsc=$SOURCES/${pkg}_${version#*:}.dsc
  [ -f "$dsc" ] || (cd "$SOURCES" && apt-get source --download-only -qq "$pkg=$version" >/dev/null 2>&1) \
    || ombi_die "could not download $pkg=$version"
  dpkg-source --no-check -x "$dsc" "$dest" >/dev/null
}

# For recipes: compiles C files in parallel into a static library.
# usage: static_c_lib LIBRARY "CFLAGS" FILE...
static_c_lib() {
  local lib=$1 cflags=$2; shift 2
  mkdir -p "$BUILD/obj"
  printf '%s\n' "$@" | xargs -P "$JOBS" -I{} sh -c \
    '"$0-gcc-posix" -O2 $1 -c "$2" -o "$3/obj/$(basename "$2" .c).o"' "$TRIPLE" "$cflags" {} "$BUILD"
  mkdir -p "$(dirname "$lib")"
  "$TRIPLE-ar" rcs "$lib" "$BUILD"/obj/*.o
}

# Sets DEP_DIR and DEP_VERSION for a recipe; loads the recipe's SRC_PKG and build function. A
# recipe that sets SRC_VERSION is pinned to that version of its source package.
locate_dep() {
  local name=$1
  unset -f build
  unset SRC_VERSION
  source "$here/recipes/$name.sh"
  DEP_VERSION=${SRC_VERSION:-$(resolve_source "$SRC_PKG")}
  DEP_DIR=$DEPS/$name-${DEP_VERSION//[:~+]/_}-$(recipe_hash "$name")
}

build_dep() {
  local name=$1 out=$DEP_DIR work started=$SECONDS
  ombi_log "building $name $DEP_VERSION for $ARCH"
  work=$(mktemp -d "${TMPDIR:-/tmp}/ombi-$name-XXXXXX")
  unpack_source "$SRC_PKG" "$DEP_VERSION" "$work/src"
  local p
  for p in "$here/patches/$name"/*.patch; do
    [ -f "$p" ] && patch -d "$work/src" -p1 -s --no-backup-if-mismatch < "$p"
  done
  rm -rf "$out"
  mkdir -p "$out"
  # errexit must stay on inside the recipe, so the subshell is not run as a condition.
  local rc
  set +e
  ( set -e; cd "$work/src"; SRC=$work/src PREFIX=$out BUILD=$work/build DEPS_PREFIX=$DEPS/prefix build ) \
    > "$work/log" 2>&1
  rc=$?
  set -e
  [ $rc = 0 ] || { tail -n 40 "$work/log" >&2; ombi_die "building $name failed (log: $work/log)"; }
  echo "$SRC_PKG $DEP_VERSION" > "$out/.built"
  rm -rf "$work"
  ombi_log "built $name in $((SECONDS - started)) s"
}

# Merges the package prefixes into one folder of symbolic links, replaced atomically.
merge_prefixes() {
  local view=$DEPS/prefix next
  next=$(mktemp -d "$DEPS/prefix.XXXXXX")
  local p
  for p in "$@"; do
    cp -rs "$p"/* "$next"/
  done
  rm -rf "$view.old"
  [ -e "$view" ] && mv "$view" "$view.old"
  mv "$next" "$view"
  rm -rf "$view.old"
}

# Merges only when the set of prefixes changed.
merge_if_changed() {
  local manifest
  manifest=$(printf '%s\n' "$@")
  [ -f "$DEPS/prefix/.manifest" ] && [ "$(cat "$DEPS/prefix/.manifest")" = "$manifest" ] && return 0
  merge_prefixes "$@"
  printf '%s\n' "$manifest" > "$DEPS/prefix/.manifest"
}

export ARCH TRIPLE TOOLCHAIN JOBS
prefixes=()
for name in "${RECIPES[@]}"; do
  locate_dep "$name"
  if [ ! -f "$DEP_DIR/.built" ]; then
    # The recipe may use the libraries built before it.
    [ ${#prefixes[@]} -gt 0 ] && merge_if_changed "${prefixes[@]}"
    build_dep "$name"
  fi
  prefixes+=("$DEP_DIR")
done
merge_if_changed "${prefixes[@]}"

# Drop builds that no recipe points at any more.
for d in "$DEPS"/*-*-*/; do
  d=${d%/}
  keep=0
  for p in "${prefixes[@]}"; do [ "$p" = "$d" ] && keep=1; done
  [ $keep = 1 ] || rm -rf "$d"
done
