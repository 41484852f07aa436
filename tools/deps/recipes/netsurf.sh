SRC_PKG=netsurf
# The browser engine behind Lumenhost: NetSurf's libraries (libwapcaplet, libparserutils, libcss,
# libhubbub, libdom, libnsbmp, libnsgif, libnsutils, libutf8proc, libnslog), and NetSurf's core
# (content handlers, layout, fetchers, the Duktape JavaScript binding) as libnetsurf.a with its
# headers under include/netsurf-core. The core is compiled by NetSurf's own build for its Windows
# frontend, whose program is linked as a check and then dropped: Lumenhost brings its own frontend.
# PNG and JPEG images through the libpng and libjpeg-turbo recipes; GIF and BMP are built in. No
# OpenSSL (curl uses Schannel), WebP or SVG. Needs the host tools flex, bison, gperf and Perl's
# HTML::Parser.
build() {
  local host=$BUILD/host inst=$PREFIX
  local cc="$TRIPLE-gcc-posix"
  # The compiler prints "12-posix" for -dumpversion; NetSurf's makefiles want the plain number.
  local ccver
  ccver=$($cc -dumpfullversion 2>/dev/null | sed 's/-.*//')
  local common=(HOST="$TRIPLE" CC="$cc" AR="$TRIPLE-ar" Q= DESTDIR=
    ccvsn="$ccver" GCC_VERSION="$ccver" GCCSDK_INSTALL_ENV="$inst" WARNFLAGS='-w')
  mkdir -p "$inst/include" "$inst/lib" "$host"

  # iconv over the Windows code pages (no MinGW iconv in Debian).
  "$cc" -O2 -c wiconv/iconv.c -o "$BUILD/iconv.o"
  "$TRIPLE-ar" rcs "$inst/lib/libiconv.a" "$BUILD/iconv.o"
  cp wiconv/iconv.h "$inst/include/"

  # The build system itself, and nsgenbind as a tool of this machine.
  make -C buildsystem install PREFIX="$host" Q=
  make -C nsgenbind -j"$JOBS" install PREFIX="$host" NSSHARED="$SRC/buildsystem" Q=
  local lib
  for lib in libnslog libwapcaplet libparserutils libcss libhubbub libdom libnsbmp libnsgif \
             libnsutils libutf8proc; do
    make -C "$lib" -j"$JOBS" install PREFIX="$inst" NSSHARED="$host/share/netsurf-buildsystem" \
      WITH_EXPAT_BINDING=no "${common[@]}"
  done

  # zlib from the cache, which has no pkg-config file of its own.
  printf 'Name: zlib\nDescription: zlib\nVersion: 1\nLibs: -L%s/lib -lz\nCflags: -I%s/include\n' \
    "$DEPS_PREFIX" "$DEPS_PREFIX" > "$inst/lib/pkgconfig/zlib.pc"
  local pc="PKG_CONFIG_LIBDIR=$inst/lib/pkgconfig:$DEPS_PREFIX/lib/pkgconfig pkg-config"
  # libjpeg has no pkg-config file: its headers and library come from the cache's prefix.
  CFLAGS="-I$DEPS_PREFIX/include" LDFLAGS="-L$DEPS_PREFIX/lib" PATH=$host/bin:$PATH \
    make -C netsurf -j"$JOBS" TARGET=windows "${common[@]}" \
    WINDRES="$TRIPLE-windres" PKG_CONFIG="$pc" CC_VERSION="$ccver" \
    NETSURF_USE_OPENSSL=NO NETSURF_USE_JPEG=YES NETSURF_USE_PNG=YES NETSURF_USE_WEBP=NO \
    NETSURF_USE_NSSVG=NO NETSURF_USE_ROSPRITE=NO NETSURF_USE_NSPSL=NO NETSURF_USE_VIDEO=NO \
    NETSURF_USE_HARU_PDF=NO NETSURF_USE_DUKTAPE=YES NETSURF_USE_UTF8PROC=YES NETSURF_USE_NSLOG=YES

  rm -f "$inst/lib/pkgconfig/zlib.pc"

  # The core without the Windows frontend's objects.
  local objdir
  objdir=$(ls -d netsurf/build/*-windows 2>/dev/null | head -n 1)
  [ -n "$objdir" ] && [ -f netsurf/NetSurf.exe ]
  find "$objdir" -maxdepth 1 -name '*.o' ! -name 'frontends_windows_*' ! -name 'windows_resource.o' \
    | sort > "$BUILD/core-objects"
  xargs "$TRIPLE-ar" rcs "$inst/lib/libnetsurf.a" < "$BUILD/core-objects"

  # Headers for a frontend: the source tree's headers and the build's generated ones.
  local core=$inst/include/netsurf-core
  mkdir -p "$core/build"
  (cd netsurf && find . -name '*.h' ! -path './build/*' -print0 | tar -cf - --null -T -) | tar -xf - -C "$core"
  (cd "$objdir" && find . -maxdepth 1 -name '*.h' -print0 | tar -cf - --null -T -) | tar -xf - -C "$core/build"
  # The resources a frontend serves to the core (style sheets, messages).
  mkdir -p "$inst/share/netsurf"
  cp netsurf/resources/default.css netsurf/resources/quirks.css netsurf/resources/adblock.css \
     netsurf/resources/internal.css "$inst/share/netsurf/"
  cp netsurf/frontends/windows/res/en/Messages "$inst/share/netsurf/"
  # The flags the core was compiled with, for the frontend's compile.
  printf '%s\n' -std=c99 -U__STRICT_ANSI__ -Dnswin32 -DCURL_STATICLIB -DWITH_CURL -DWITH_GIF -DWITH_BMP \
    -DWITH_PNG -DWITH_JPEG -DWITH_UTF8PROC -DWITH_NSLOG -DNETSURF_LOG_LEVEL=VERBOSE > "$core/frontend.flags"
}
