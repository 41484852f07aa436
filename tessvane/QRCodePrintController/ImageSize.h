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

// PNG, JPEG, GIF and BMP files. False when the file cannot be read, is none of these, or its
// header is cut short or declares no pixels. For a GIF the larger of its screen and its first
// picture counts.
bool ReadImageSize(const std::wstring& path, ImageSize& size);

}  // namespace tessvane
