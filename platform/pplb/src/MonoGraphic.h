// A colour bitmap reduced to the printer's dots: one bit per dot, rows of (width + 7) / 8 bytes,
// first dot in the high bit, 1 = printed (dark). Parts outside the bitmap stay blank.
#pragma once

#include <string>

#include <windows.h>

namespace pplb {

// False when the handle is not a readable bitmap. The bitmap is copied whole first; a copy of more
// than memoryLimit bytes (-1: no limit), or more than the process can address, throws
// std::bad_alloc.
bool ReduceToDots(HBITMAP bitmap, int width, int height, long long memoryLimit, std::string& rows);

}  // namespace pplb
