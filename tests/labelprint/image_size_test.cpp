// The size an image file declares, read from its header before anything decodes it.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "ImageSize.h"
#include "LoopPump.h"
#include "TestFiles.h"

namespace {

// Most significant byte first; each cast to char keeps only the low 8 bits.
std::string BigEndian32(unsigned value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}
std::string BigEndian16(unsigned value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }
std::string LittleEndian16(unsigned value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }
std::string LittleEndian32(unsigned value) { return LittleEndian16(value) + LittleEndian16(value >> 16); }

// An 8-byte signature, then an IHDR chunk of length 13 holding width and height big-endian and
// five more header bytes. No CRC or pixel data follows, so a reader can rely only on the header.
std::string Png(unsigned width, unsigned height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) + BigEndian32(height) +
           std::string("\x08\x02\0\0\0", 5);
}

// A start of image, an application segment of the given size, a table, then the frame header.
std::string Jpeg(unsigned width, unsigned height, unsigned applicationBytes, char frameMarker = '\xC0')
{
    // A segment's big-endian length counts its own two bytes, so applicationBytes 30000 is written
    // as 30002. The table is preceded by an extra 0xFF, and the frame header stores height before
    // width.
    return std::string("\xFF\xD8\xFF\xE1", 4) + BigEndian16(applicationBytes + 2) + std::string(applicationBytes, 'e') +
           std::string("\xFF\xFF\xDB", 3) + BigEndian16(3) + "q" + std::string("\xFF", 1) + frameMarker +
           BigEndian16(17) + "\x08" + BigEndian16(height) + BigEndian16(width) + std::string(12, '\0');
}

// A screen with a colour table of 4 entries, an extension, then the first picture's descriptor.
std::string Gif(unsigned screenWidth, unsigned screenHeight, unsigned left, unsigned top, unsigned width,
                unsigned height)
{
    // The packed screen byte announces a colour table of 12 bytes, that is 4 entries of 3. A
    // graphic control extension then comes before the image descriptor, whose left, top, width and
    // height are little-endian.
    return "GIF89a" + LittleEndian16(screenWidth) + LittleEndian16(screenHeight) + std::string("\x81\0\0", 3) +
           std::string(12, '\x7f') + std::string("\x21\xF9\x04\0\0\0\0\0", 8) + "\x2C" + LittleEndian16(left) +
           LittleEndian16(top) + LittleEndian16(width) + LittleEndian16(height) + std::string("\0", 1);
}

std::string Bmp(int width, int height)
{
    // A 14-byte file header with a data offset of 54, then a 40-byte info header whose width and
    // height are signed 32-bit values.
    return "BM" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(54) + LittleEndian32(40) +
           LittleEndian32(static_cast<unsigned>(width)) + LittleEndian32(static_cast<unsigned>(height)) +
           std::string(28, '\0');
}

std::string CoreBmp(unsigned width, unsigned height)
{
    // The 12-byte older header with unsigned 16-bit width and height, so its data offset is 14 +
    // 12 = 26.
    return "BM" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(26) + LittleEndian32(12) +
           LittleEndian16(width) + LittleEndian16(height) + std::string(4, '\0');
}

// Each test gets its own temporary folder, which TearDown removes.
class ImageSizeTest : public ::testing::Test {
protected:
    void TearDown() override { RemoveFolder(m_folder); }

    // The test's image file, written anew with these bytes.
    std::wstring ImageFile(const std::string& bytes)
    {
        // The name always ends in .png, whatever the bytes are, so the format must be found from
        // the contents.
        const std::wstring path = m_folder + L"image.png";
        WriteFileBytes(path, bytes);
        return path;
    }

    const std::wstring m_folder = MakeTempFolder(L"imagesize");
};

TEST_F(ImageSizeTest, ReadsTheSizeEachFormatDeclaresAndRefusesWhatDeclaresNone)
{
    // width and height are checked only when read is true. Worked examples: the GIF yields 5 +
    // 60000 = 60005 by 6 + 40000 = 40006, and a top-down height of -284 reads as 284.
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        unsigned width;
        unsigned height;
    } const cases[] = {
        {"PNG", Png(594, 284), true, 594, 284},
        {"PNG far larger than its file", Png(9000, 9000), true, 9000, 9000},
        {"PNG cut in its header", Png(594, 284).substr(0, 20), false, 0, 0},
        {"PNG of no pixels", Png(0, 284), false, 0, 0},
        {"JPEG behind a segment longer than a read", Jpeg(640, 480, 30000), true, 640, 480},
        {"progressive JPEG", Jpeg(5000, 6000, 10, '\xC2'), true, 5000, 6000},
        {"JPEG whose data starts before a frame header", std::string("\xFF\xD8\xFF\xDA\0\x02", 6) + std::string(40, 'd'),
         false, 0, 0},
        {"JPEG cut in a segment", Jpeg(640, 480, 30000).substr(0, 1000), false, 0, 0},
        {"GIF whose picture is larger than its screen", Gif(10, 10, 5, 6, 60000, 40000), true, 60005, 40006},
        {"GIF", Gif(300, 200, 0, 0, 300, 200), true, 300, 200},
        {"BMP", Bmp(594, 284), true, 594, 284},
        {"BMP stored top-down", Bmp(594, -284), true, 594, 284},
        {"BMP with a negative width", Bmp(-594, 284), false, 0, 0},
        {"BMP with the old header", CoreBmp(70, 30), true, 70, 30},
        {"text", "this is not a picture", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tessvane::ImageSize size;
        EXPECT_EQ(c.read, tessvane::ReadImageSize(ImageFile(c.bytes), size));
        if (c.read) {
            EXPECT_EQ(c.width, size.width);
            EXPECT_EQ(c.height, size.height);
        }
    }
    tessvane::ImageSize size;
    // A file that does not exist reads as false.
    EXPECT_FALSE(tessvane::ReadImageSize(m_folder + L"missing.png", size));
}

// A file of fill bytes behind an image's start would keep a reader that takes one byte at a time
// busy for minutes; the header must lie within the file's first block.
TEST_F(ImageSizeTest, AHeaderThatRunsPastTheFirstBlockIsRefusedAtOnce)
{
    const std::string fill(16 * 1024 * 1024, '\xFF');
    // Application segments of 65000 bytes each, then the frame header.
    const auto jpegBehindSegments = [](int segments) {
        std::string bytes("\xFF\xD8", 2);
        for (int i = 0; i < segments; ++i)
            bytes += std::string("\xFF\xE2", 2) + BigEndian16(65000 + 2) + std::string(65000, 'm');
        return bytes + std::string("\xFF\xC0", 2) + BigEndian16(17) + "\x08" + BigEndian16(480) + BigEndian16(640) +
               std::string(12, '\0');
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    } const cases[] = {
        {"JPEG start, then fill bytes", std::string("\xFF\xD8", 2) + fill, false},
        {"GIF start, then an extension of fill bytes",
         "GIF89a" + LittleEndian16(300) + LittleEndian16(200) + std::string("\0\0\0\x21\xFE", 5) + fill, false},
        {"JPEG whose frame header lies within the block", jpegBehindSegments(15), true},
        {"JPEG whose frame header lies past the block", jpegBehindSegments(17), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = ImageFile(c.bytes);
        tessvane::ImageSize size;
        const DWORD start = GetTickCount();
        EXPECT_EQ(c.read, tessvane::ReadImageSize(path, size));
        // Every case, whether read or refused, must finish within one second scaled by TimeScale.
        EXPECT_LT(GetTickCount() - start, 1000u * TimeScale());
    }
}

}  // namespace
