/*
 * Reduces a bitmap handle to printer dots. It copies the whole bitmap through GetDIBits into a
 * top-down 32-bit buffer, then thresholds each pixel by weighted luminance into packed one-bit
 * rows. MemoryDc owns the device context only for the length of that copy.
 */
#include "MonoGraphic.h"

#include <new>
#include <vector>

namespace pplb {
namespace {

class MemoryDc {
public:
    MemoryDc() : m_dc(CreateCompatibleDC(nullptr)) {}
    ~MemoryDc()
    {
        if (m_dc)
            DeleteDC(m_dc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc;
};

// A dot is printed where the colour is darker than middle grey.
bool IsDark(const BYTE* bgra)
{
    // The weights are per thousand on red, green and blue, and BGRA order puts red at index 2. For
    // example, pure red gives 76 (dark, printed) and pure green gives 149 (blank).
    const int luminance = (299 * bgra[2] + 587 * bgra[1] + 114 * bgra[0]) / 1000;
    return luminance < 128;
}

}  // namespace

bool ReduceToDots(HBITMAP bitmap, int width, int height, long long memoryLimit, std::string& rows)
{
    BITMAP info = {};
    if (!bitmap || width <= 0 || height <= 0 || !GetObjectW(bitmap, sizeof(info), &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return false;
    const int sourceWidth = info.bmWidth;
    const int sourceHeight = info.bmHeight;

    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    header.bmiHeader.biWidth = sourceWidth;
    header.bmiHeader.biHeight = -sourceHeight;  // top-down
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    const unsigned long long bytes = static_cast<unsigned long long>(sourceWidth) * sourceHeight * 4;
    // Where size_t is 32 bits, a 40000 x 40000 bitmap needs 6.4e9 bytes, which does not survive
    // the cast. It throws instead of allocating a truncated vector.
    const bool addressable = static_cast<size_t>(bytes) == bytes;
    if (!addressable || (memoryLimit >= 0 && bytes > static_cast<unsigned long long>(memoryLimit)))
        throw std::bad_alloc();
    std::vector<BYTE> pixels(static_cast<size_t>(bytes));
    MemoryDc dc;
    if (!dc.Get() ||
        GetDIBits(dc.Get(), bitmap, 0, sourceHeight, pixels.data(), &header, DIB_RGB_COLORS) != sourceHeight)
        return false;

    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    rows.assign(stride * height, '\0');
    // Both loops stop at the smaller of the requested and source sizes: a larger request leaves
    // blank dots and a smaller one crops. For example, width 10 gives a stride of 2, and a dark
    // dot at x = 9 sets bit 0x40 of byte 1.
    for (int y = 0; y < height && y < sourceHeight; ++y) {
        const BYTE* line = pixels.data() + static_cast<size_t>(y) * sourceWidth * 4;
        for (int x = 0; x < width && x < sourceWidth; ++x) {
            if (IsDark(line + x * 4))
                rows[y * stride + x / 8] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    return true;
}

}  // namespace pplb
