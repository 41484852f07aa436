/*
 * Reads the width and height an image declares in its header without decoding any pixels.
 * HeaderReader loads at most the first kImageHeaderBlockBytes of the file in one go and gives out
 * bytes from that block through a cursor. ReadImageSize reads the first 8 bytes and chooses a
 * parser by the first byte. Each parser then goes on reading through the same cursor from byte 8,
 * and fails as soon as a header would run past the block. A size counts only when both sides are
 * nonzero.
 */
#include "ImageSize.h"

#include <windows.h>

#include <limits.h>

#include <algorithm>
#include <vector>

#include "ScopedHandles.h"

namespace tessvane {
namespace {

// The file's first block, read at once: every header is read from it, and one that runs past it
// is refused, so that a file of fill bytes behind an image's start costs one read, not one per byte.
class HeaderReader {
public:
    // Only a file that cannot be opened, or whose size cannot be read, leaves the reader closed. A
    // short read still counts as open, with the block cut to what came in, so a truncated file
    // fails later in Read.
    explicit HeaderReader(const std::wstring& path)
    {
        ombi::ScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size;
        if (!file.IsValid() || !GetFileSizeEx(file.Get(), &size))
            return;
        // The read is capped at the block size, which is why it fits a DWORD. A 300-byte file
        // gives a 300-byte block, and a 5 MB file gives 1 MiB.
        const DWORD wanted =
            static_cast<DWORD>((std::min)(size.QuadPart, static_cast<LONGLONG>(kImageHeaderBlockBytes)));
        m_block.resize(wanted);
        DWORD filled = 0;
        while (filled < wanted) {
            DWORD read = 0;
            // A read that returns zero bytes means end of file; stopping there keeps the loop from
            // spinning.
            if (!ReadFile(file.Get(), m_block.data() + filled, wanted - filled, &read, nullptr) || read == 0)
                break;
            filled += read;
        }
        m_block.resize(filled);
        m_open = true;
    }

    bool IsOpen() const { return m_open; }

    bool Read(unsigned char* bytes, DWORD count)
    {
        // m_at never goes past the block's size, so the subtraction cannot wrap. A refused read
        // leaves the cursor where it was.
        if (count > m_block.size() - m_at)
            return false;
        std::copy(m_block.begin() + m_at, m_block.begin() + m_at + count, bytes);
        m_at += count;
        return true;
    }

    bool Skip(LONG count)
    {
        // The sum is worked out in 64 bits, so a negative count can move back (JpegSize moves back
        // 6) but never before the start. Landing exactly on the end is allowed, and the next Read
        // then fails.
        const long long at = static_cast<long long>(m_at) + count;
        if (at < 0 || at > static_cast<long long>(m_block.size()))
            return false;
        m_at = static_cast<size_t>(at);
        return true;
    }

private:
    std::vector<unsigned char> m_block;
    size_t m_at = 0;
    bool m_open = false;
};

unsigned BigEndian16(const unsigned char* at) { return (at[0] << 8) | at[1]; }
unsigned LittleEndian16(const unsigned char* at) { return at[0] | (at[1] << 8); }
unsigned BigEndian32(const unsigned char* at)
{
    return (static_cast<unsigned>(at[0]) << 24) | (at[1] << 16) | (at[2] << 8) | at[3];
}
// The result is signed so that BmpSize can see a negative height.
int LittleEndian32(const unsigned char* at)
{
    return static_cast<int>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<unsigned>(at[3]) << 24));
}

// The first 8 bytes have been read.
bool PngSize(HeaderReader& file, const unsigned char* start, ImageSize& size)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[16];
    // The 16 bytes after the signature are the IHDR chunk's length, its type, and then the
    // big-endian width and height. Comparing 4 characters skips the literal's terminator.
    if (!std::equal(kSignature, kSignature + 8, start) || !file.Read(header, sizeof(header)) ||
        !std::equal(header + 4, header + 8, "IHDR"))
        return false;
    size.width = BigEndian32(header + 8);
    size.height = BigEndian32(header + 12);
    return true;
}

// The frame header of the first SOF marker; the first 8 bytes have been read.
bool JpegSize(HeaderReader& file, const unsigned char* start, ImageSize& size)
{
    // The caller already read 8 bytes. Moving back 6 puts the cursor right after the FF D8 start
    // marker, where the first segment marker begins.
    if (start[0] != 0xFF || start[1] != 0xD8 || !file.Skip(-6))
        return false;
    for (;;) {
        unsigned char marker[2];
        if (!file.Read(marker, 1) || marker[0] != 0xFF)
            return false;
        // A marker may be padded with any number of extra FF bytes; these are skipped until the
        // code byte.
        do {
            if (!file.Read(marker + 1, 1))
                return false;
        } while (marker[1] == 0xFF);
        const unsigned char code = marker[1];
        // TEM, RST0 to RST7 and a repeated SOI carry no length field, so the scan goes straight on
        // to the next marker.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;  // markers without a segment
        if (code == 0xD9 || code == 0xDA)
            return false;  // the picture's data or end before any frame header
        unsigned char length[2];
        if (!file.Read(length, 2) || BigEndian16(length) < 2)
            return false;
        // SOF0 to SOF15 are frame headers, except C4 (DHT), C8 (JPG) and CC (DAC). A frame header
        // holds a precision byte, then the height and width as 16-bit big-endian values.
        const bool frameHeader = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frameHeader) {
            unsigned char frame[5];
            if (!file.Read(frame, sizeof(frame)))
                return false;
            size.height = BigEndian16(frame + 1);
            size.width = BigEndian16(frame + 3);
            return true;
        }
        // The length counts its own two bytes, so a segment of length 16 skips 14 more. Metadata
        // larger than the block makes the Skip fail.
        if (!file.Skip(static_cast<LONG>(BigEndian16(length)) - 2))
            return false;
    }
}

// The first 8 bytes have been read.
bool GifSize(HeaderReader& file, const unsigned char* start, ImageSize& size)
{
    if (!std::equal(start, start + 4, "GIF8"))
        return false;
    unsigned char screen[5];  // the rest of the screen descriptor after its width and height
    if (!file.Read(screen, sizeof(screen)))
        return false;
    // The logical screen's width is at bytes 6 to 7, already read into start. Its height and
    // packed flags follow in screen.
    size.width = LittleEndian16(start + 6);
    size.height = screen[0] | (screen[1] << 8);
    // When the flag 0x80 is set, a global colour table of 3 << (n + 1) bytes follows. With n = 7
    // that is 768 bytes.
    if ((screen[2] & 0x80) && !file.Skip(3 << ((screen[2] & 7) + 1)))
        return false;
    for (;;) {
        unsigned char kind;
        if (!file.Read(&kind, 1))
            return false;
        if (kind == 0x2C) {
            unsigned char picture[8];
            if (!file.Read(picture, sizeof(picture)))
                return false;
            // The image descriptor gives left, top, width and height. A picture at left 10 with
            // width 100 on a 50-wide screen makes the width 110.
            size.width = (std::max)(size.width, LittleEndian16(picture) + LittleEndian16(picture + 4));
            size.height = (std::max)(size.height, LittleEndian16(picture + 2) + LittleEndian16(picture + 6));
            return true;
        }
        unsigned char label;
        if (kind != 0x21 || !file.Read(&label, 1))
            return false;
        // The loop starts at 1 so that it runs at least once. Each sub-block begins with its size,
        // and a zero size ends the extension.
        for (unsigned char block = 1; block != 0;) {
            if (!file.Read(&block, 1) || !file.Skip(block))
                return false;
        }
    }
}

// The first 8 bytes have been read.
bool BmpSize(HeaderReader& file, const unsigned char* start, ImageSize& size)
{
    // start holds bytes 0 to 7 of the file, and header holds bytes 8 to 25. The info header's size
    // is at offset 14, the width at 18 and the height at 22.
    unsigned char header[18];  // from byte 8: the rest of the file header, the info header's start
    if (start[0] != 'B' || start[1] != 'M' || !file.Read(header, sizeof(header)))
        return false;
    const int infoSize = LittleEndian32(header + 6);
    // A 12-byte core header stores its width and height as 16-bit values at offsets 18 and 20.
    if (infoSize == 12) {
        size.width = LittleEndian16(header + 10);
        size.height = LittleEndian16(header + 12);
        return true;
    }
    if (infoSize < 40)
        return false;
    const int width = LittleEndian32(header + 10);
    const int height = LittleEndian32(header + 14);
    // INT_MIN is refused because negating it would overflow. A zero or negative width is refused
    // as well.
    if (width <= 0 || height == 0 || height == INT_MIN)
        return false;
    size.width = static_cast<unsigned>(width);
    size.height = static_cast<unsigned>(height < 0 ? -height : height);  // negative: rows top-down
    return true;
}

}  // namespace

bool ReadImageSize(const std::wstring& path, ImageSize& size)
{
    // Reset first, so that any false result leaves the size at zero.
    size = ImageSize();
    HeaderReader file(path);
    unsigned char start[8];
    if (!file.IsOpen() || !file.Read(start, sizeof(start)))
        return false;
    bool read = false;
    switch (start[0]) {
    case 0x89:
        read = PngSize(file, start, size);
        break;
    case 0xFF:
        read = JpegSize(file, start, size);
        break;
    case 'G':
        read = GifSize(file, start, size);
        break;
    case 'B':
        read = BmpSize(file, start, size);
        break;
    default:
        break;
    }
    // A parser can succeed with a zero side, such as a PNG declaring a width of 0. That case is
    // refused here.
    return read && size.width > 0 && size.height > 0;
}

}  // namespace tessvane
