#!/usr/bin/env bash
# Prepares this Debian 12 machine for building and testing: installs the missing packages,
# generates the zh_CN.UTF-8 locale, fetches QEMU's i386 emulator where the kernel runs no 32-bit
# code and builds the dependency cache. Safe to run again; a warm run only checks and returns.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/lib/common.sh"
source "$here/lib/package-lock.sh"

packages=(
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  mingw-w64-tools gcc libc6-dev cmake ninja-build make patch xz-utils bzip2 dpkg-dev tcl
  wine wine32:i386 wine64 xvfb xauth locales fonts-wqy-microhei python3 openssl osslsigncode
  flex bison gperf libhtml-parser-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || ! ombi_have_deb_src; then
  [ "$(id -u)" = 0 ] || ombi_die "set-up needs root to install: ${missing[*]}"
  # Another package manager may be at work (a fresh machine's updates at boot): each step waits
  # for it, and apt-get waits itself for what is left of that time should it start meanwhile.
  ombi_wait_for_package_lock
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  ombi_add_deb_src
  ombi_log "installing: ${missing[*]:-(source lists only)}"
  ombi_wait_for_package_lock
  apt-get -o DPkg::Lock::Timeout="$(ombi_package_lock_time_left)" update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    ombi_wait_for_package_lock
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$(ombi_package_lock_time_left)" \
      install -y -qq "${missing[@]}" >/dev/null
  fi
fi

if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  [ "$(id -u)" = 0 ] || ombi_die "set-up needs root to generate the zh_CN.UTF-8 locale"
  sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi

# The shipped 32-bit build runs on a kernel without 32-bit support through QEMU's i386 emulator.
if ! ombi_runs_win32_natively && [ ! -x "$OMBI_QEMU_I386" ]; then
  ( ombi_fetch_qemu_i386 ) || ombi_log "no i386 emulator: the 32-bit build cannot run here"
fi

for arch in "$@"; do
  "$here/deps/build-deps.sh" "$arch"
done
