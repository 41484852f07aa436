SRC_PKG=minizip
build() {
  static_c_lib "$PREFIX/lib/libminizip.a" "-I$DEPS_PREFIX/include -I." \
    ioapi.c zip.c unzip.c iowin32.c mztools.c
  mkdir -p "$PREFIX/include/minizip"
  cp ioapi.h zip.h unzip.h iowin32.h mztools.h crypt.h "$PREFIX/include/minizip/"
}
