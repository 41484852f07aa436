SRC_PKG=zlib
build() {
  static_c_lib "$PREFIX/lib/libz.a" "" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c \
    gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
  mkdir -p "$PREFIX/include"
  cp zlib.h zconf.h "$PREFIX/include/"
}
