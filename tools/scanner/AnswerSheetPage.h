// Scanned sides of answer sheets, drawn as a scanner would deliver them: A4 pages in grey with
// position marks, the page and sheet numbers as text and the sheet number as a bar strip, marks that
// differ between sheets, and scanner grain, encoded as JPEG.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

struct AnswerSheetSide {
    int page = 1;   // running page number of the scan, from 1
    int sheet = 1;  // sheet number, from 1: pages 2n-1 and 2n are sheet n
    bool front = true;
    // Scanner grain, 0 (clean) to 40: the knob of the file size.
    int grain = 8;
};

class CAnswerSheetPage {
public:
    // The side for a running page number: odd pages are fronts, even pages backs.
    static AnswerSheetSide SideOfPage(int page, int grain);

    // Draws the parts that sheets share once; GDI+ must be started.
    explicit CAnswerSheetPage(int dpi);

    bool IsReady() const { return m_ready; }
    // Draws one side and encodes it; false when GDI+ fails. Several threads may call it at once.
    bool RenderJpeg(const AnswerSheetSide& side, std::string& jpeg) const;

private:
    static const int kVariants = 2;

    bool DrawBody(std::vector<BYTE>& pixels, bool front, int variant) const;

    int m_dpi;
    int m_width;
    int m_height;
    int m_stride;
    bool m_ready = false;
    // 24-bit pixels of the sheet bodies without their numbers, a few of each side.
    std::vector<BYTE> m_fronts[kVariants];
    std::vector<BYTE> m_backs[kVariants];
};
