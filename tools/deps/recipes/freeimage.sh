SRC_PKG=freeimage
# FreeImage with FreeImagePlus, static, reduced to the formats the marking client writes and
# reads: JPEG (through the libjpeg-turbo recipe) and the built-in BMP. The other plugins, the
# helpers only they use, tests and docs are not compiled; a patch keeps the format numbers.
build() {
  local cxx="$TRIPLE-g++-posix" cc="$TRIPLE-gcc-posix"
  local flags="-O2 -w -DFREEIMAGE_LIB -DWINVER=0x0601 -I$SRC/Source -I$SRC/Source/Metadata"
  flags+=" -I$SRC/Source/FreeImageToolkit -I$SRC/Wrapper/FreeImagePlus -I$DEPS_PREFIX/include"
  local core=(BitmapAccess ColorLookup Conversion Conversion16_555 Conversion16_565 Conversion24
    Conversion32 Conversion4 Conversion8 ConversionFloat ConversionRGB16 ConversionRGBA16
    ConversionRGBAF ConversionRGBF ConversionType ConversionUINT16 FreeImage FreeImageIO GetType
    Halftoning LFPQuantizer MemoryIO MultiPage CacheFile NNQuantizer WuQuantizer PixelAccess Plugin
    PluginBMP PluginJPEG ToneMapping tmoColorConvert tmoDrago03 tmoFattal02 tmoReinhard05
    ZLibInterface)
  local files=() f
  for f in "${core[@]}"; do files+=("Source/FreeImage/$f.cpp"); done
  files+=(Source/Metadata/Exif.cpp Source/Metadata/FIRational.cpp Source/Metadata/FreeImageTag.cpp
    Source/Metadata/IPTC.cpp Source/Metadata/TagConversion.cpp Source/Metadata/TagLib.cpp)
  files+=(Source/FreeImageToolkit/*.cpp Wrapper/FreeImagePlus/src/*.cpp)
  mkdir -p "$BUILD/obj"
  printf '%s\n' "${files[@]}" | xargs -P "$JOBS" -I{} sh -c \
    '"$0" $1 -c "$2" -o "$3/obj/$(echo "$2" | tr / _).o"' "$cxx" "$flags" {} "$BUILD"
  "$cc" -O2 -w -DFREEIMAGE_LIB -I"$SRC/Source" -c Source/FreeImage/FreeImageC.c -o "$BUILD/obj/FreeImageC.o"
  mkdir -p "$PREFIX/lib" "$PREFIX/include"
  "$TRIPLE-ar" rcs "$PREFIX/lib/libfreeimage.a" "$BUILD"/obj/*.o
  cp Source/FreeImage.h Wrapper/FreeImagePlus/FreeImagePlus.h "$PREFIX/include/"
}
