// The pixel size an image file declares in its header, read without decoding the image, so that a
// picture too large to hold in memory is refused before a decoder allocates it.
#pragma once

#include <string>

namespace tessvane {

struct ImageSize {
    unsigned width = 0;
    unsigned height = 0;

    unsigned long long Pixels() const { return static_cast<unsigned long long>(width) * height; }
};

// How much of a file its header may take: room for a JPEG's metadata segments before its frame
// header.
inline constexpr unsigned kImageHeaderBlockBytes = 1024 * 1024;

// PNG, JPEG, GIF and BMP files. False when the file cannot be read, is none of these, or its
// header is cut short, runs past the first kImageHeaderBlockBytes of the file or declares no
// pixels. For a GIF the larger of its screen and its first
// picture counts.
bool ReadImageSize(const std::wstring& path, ImageSize& size);

}  // namespace tessvane
