SRC_PKG=libjpeg-turbo
# The JPEG codec behind FreeImage: only the static libjpeg (v6b interface) and its headers.
# No SIMD (it needs nasm and is not worth it for a few pages), no TurboJPEG, no tools or tests.
build() {
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DOMBI_ARCH="$ARCH" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DWITH_12BIT=OFF
  cmake --build "$BUILD" -j"$JOBS" --target jpeg-static
  mkdir -p "$PREFIX/lib" "$PREFIX/include"
  cp "$BUILD/libjpeg.a" "$PREFIX/lib/"
  cp jpeglib.h jmorecfg.h jerror.h "$BUILD/jconfig.h" "$PREFIX/include/"
}
