// Label images for printing tests: PNG files whose pattern tells them apart, and their dots.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class GdiplusForTest {
public:
    GdiplusForTest();
    ~GdiplusForTest();
    GdiplusForTest(const GdiplusForTest&) = delete;
    GdiplusForTest& operator=(const GdiplusForTest&) = delete;

private:
    ULONG_PTR m_token = 0;
};

// Which dots of an image print (dark) and which stay blank.
struct DotImage {
    int width = 0;
    int height = 0;
    std::vector<char> dark;

    bool Dark(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark[y * width + x]; }
};

// The pattern of image number seed: 6-dot cells, dark navy or pale yellow, never the same for two
// seeds.
DotImage LabelPattern(int seed, int width = 594, int height = 284);
// Writes the pattern as a colour PNG (GDI+ must be started).
void WriteLabelPng(const std::wstring& path, int seed, int width = 594, int height = 284);
// Reads a PNG's dots: darker than middle grey is dark.
DotImage ReadPngDots(const std::wstring& path);
// A bitmap handle of the pattern, for calling the library directly.
HBITMAP MakeLabelBitmap(int seed, int width = 594, int height = 284);
