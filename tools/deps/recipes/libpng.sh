SRC_PKG=libpng1.6
# Pinned: the archive lists a newer security revision whose source it does not serve.
SRC_VERSION=1.6.39-2+deb12u5
# The PNG codec behind the browser engine's PNG images: the static library with the stock
# configuration (pnglibconf.h as shipped), no SIMD code (off unless asked for), no tools or
# tests, and a pkg-config file for the engine's build.
build() {
  cp scripts/pnglibconf.h.prebuilt pnglibconf.h
  static_c_lib "$PREFIX/lib/libpng16.a" "-I$DEPS_PREFIX/include -I." \
    png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c \
    pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp png.h pngconf.h pnglibconf.h "$PREFIX/include/"
  printf 'prefix=%s\nName: libpng\nDescription: PNG codec\nVersion: 1.6.39\nLibs: -L${prefix}/lib -lpng16\nCflags: -I${prefix}/include\n' \
    "$PREFIX" > "$PREFIX/lib/pkgconfig/libpng.pc"
}
