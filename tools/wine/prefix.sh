#!/usr/bin/env bash
# Makes and configures a Wine prefix for running the programs and tests headless.
# usage: prefix.sh PREFIX ARCH   (environment from winerun.sh)
set -euo pipefail
prefix=$1; arch=$2
echo "[ombi] making the Wine prefix $prefix ($arch)"
rm -rf "$prefix"
"$WINELOADER" wineboot --init >/dev/null 2>&1 || true
"$WINESERVER" -w
[ -f "$prefix/system.reg" ] || { echo "[ombi] wineboot made no prefix" >&2; exit 1; }

aedebug='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
reg=$(mktemp --suffix=.reg)
# regedit reads UTF-16 files, which keeps the Chinese font name intact.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  # Real windows and GDI drawing without an X display.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n"Graphics"="null"\r\n\r\n'
  # A crash ends the program at once instead of waiting for a debugger.
  printf '[%s]\r\n"Debugger"=-\r\n"Auto"="0"\r\n\r\n' "$aedebug"
  printf '[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n"Debugger"=-\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"微软雅黑"="WenQuanYi Micro Hei"\r\n"Microsoft YaHei"="WenQuanYi Micro Hei"\r\n\r\n'
} | iconv -f UTF-8 -t UTF-16 > "$reg"
"$WINELOADER" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
"$WINESERVER" -w
rm -f "$reg"
grep -q '"Graphics"="null"' "$prefix/user.reg" || { echo "[ombi] prefix settings were not applied" >&2; exit 1; }
