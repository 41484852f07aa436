// A colour bitmap reduced to the printer's dots: one bit per dot, rows of (width + 7) / 8 bytes,
// first dot in the high bit, 1 = printed (dark). Parts outside the bitmap stay blank.
#pragma once

#include <string>

#include <windows.h>

namespace pplb {

// False when the handle is not a readable bitmap.
bool ReduceToDots(HBITMAP bitmap, int width, int height, std::string& rows);

}  // namespace pplb
