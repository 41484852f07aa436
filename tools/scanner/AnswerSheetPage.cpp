/*
 * Produces synthetic scans of exam answer sheets as JPEG images. The constructor draws kVariants
 * front bodies and kVariants back bodies (corner marks plus randomly filled choice boxes or
 * pencilled answer boxes) once, each on its own thread, into 24-bit pixel buffers. RenderJpeg then
 * copies the body for a page's sheet, draws the per-page header, sheet number strip and, on
 * fronts, the student number, adds grey grain and encodes the result. Random choices come from
 * seeded xorshift generators, so they repeat for the same page.
 */
#include "AnswerSheetPage.h"

#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <thread>
#include <vector>

#include <atl/CComPtr.h>

using namespace Gdiplus;

namespace {

// A4 in inches.
const double kPageWidthInches = 8.27;
const double kPageHeightInches = 11.69;
// Handed to the GDI+ JPEG encoder as its quality parameter.
const int kJpegQuality = 80;

class Random {
public:
    // A zero state would stay zero under xorshift, so a zero seed is replaced by a fixed nonzero
    // value.
    explicit Random(unsigned seed) : m_state(seed ? seed : 0x9e3779b9u) {}
    unsigned Next()
    {
        // Xorshift on 32 bits with shifts 13, 17 and 5: the same seed always gives the same
        // sequence.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // limit must be positive; the modulo gives 0 to limit - 1, e.g. Below(4) picks one of four
    // answer boxes.
    int Below(int limit) { return static_cast<int>(Next() % static_cast<unsigned>(limit)); }

private:
    unsigned m_state;
};

class GlobalLockScope {
public:
    // Locks on construction and unlocks only if the lock returned data, so a failed lock is not
    // followed by an unlock.
    explicit GlobalLockScope(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
    ~GlobalLockScope()
    {
        if (m_data)
            GlobalUnlock(m_memory);
    }
    GlobalLockScope(const GlobalLockScope&) = delete;
    GlobalLockScope& operator=(const GlobalLockScope&) = delete;
    const void* Data() const { return m_data; }

private:
    HGLOBAL m_memory;
    const void* m_data;
};

bool FindJpegEncoder(CLSID* clsid)
{
    UINT count = 0, size = 0;
    if (GetImageEncodersSize(&count, &size) != Ok || size == 0)
        return false;
    // The byte size covers the ImageCodecInfo array plus the strings its entries point to, so the
    // buffer is sized in bytes, not entries.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GetImageEncoders(count, size, encoders) != Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        // The first encoder whose MIME type is image/jpeg wins.
        if (wcscmp(encoders[i].MimeType, L"image/jpeg") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// Page geometry in pixels for the side's resolution.
class Layout {
public:
    explicit Layout(int dpi) : m_dpi(dpi) {}
    float In(double inches) const { return static_cast<float>(inches * m_dpi); }
    // Truncates: at 200 dpi the page is 1654 by 2338 pixels.
    int Width() const { return static_cast<int>(kPageWidthInches * m_dpi); }
    int Height() const { return static_cast<int>(kPageHeightInches * m_dpi); }

private:
    int m_dpi;
};

std::unique_ptr<FontFamily> MakeFontFamily()
{
    auto family = std::make_unique<FontFamily>(L"微软雅黑");
    // Falls back to a clone of the generic sans-serif family when the named font is not installed;
    // the returned pointer owns whichever one is kept.
    if (!family->IsAvailable())
        family.reset(FontFamily::GenericSansSerif()->Clone());
    return family;
}

void DrawPositionMarks(Graphics& graphics, const Layout& layout, const Brush& ink)
{
    // Four solid squares 0.22 in wide, 0.3 in from each corner; at 200 dpi they are 44 pixels, the
    // right ones at x = 1654 - 60 - 44 = 1550.
    const float size = layout.In(0.22), margin = layout.In(0.3);
    const float right = layout.Width() - margin - size, bottom = layout.Height() - margin - size;
    graphics.FillRectangle(&ink, margin, margin, size, size);
    graphics.FillRectangle(&ink, right, margin, size, size);
    graphics.FillRectangle(&ink, margin, bottom, size, size);
    graphics.FillRectangle(&ink, right, bottom, size, size);
}

// The sheet number as a strip of wide (1) and narrow (0) bars, 16 bits, lowest first.
void DrawNumberStrip(Graphics& graphics, const Layout& layout, const Brush& ink, int number, float top)
{
    float x = layout.In(5.4);
    const float height = layout.In(0.35), gap = layout.In(0.035);
    // Number 5 gives bars wide, narrow, wide, then thirteen narrow; bits above the sixteenth are
    // not drawn.
    for (int bit = 0; bit < 16; ++bit) {
        const float width = (number >> bit & 1) ? layout.In(0.07) : layout.In(0.025);
        graphics.FillRectangle(&ink, x, top, width, height);
        x += width + gap;
    }
}

void DrawHeader(Graphics& graphics, const Layout& layout, const FontFamily& family, const Brush& ink,
                const AnswerSheetSide& side)
{
    Font title(&family, layout.In(0.28), FontStyleBold, UnitPixel);
    Font text(&family, layout.In(0.14), FontStyleRegular, UnitPixel);
    graphics.DrawString(L"期末考试答题卡", -1, &title, PointF(layout.In(0.9), layout.In(0.75)), &ink);
    wchar_t line[128];
    // _snwprintf can leave the buffer unterminated when it truncates, so the count is 127 and the
    // last slot is zeroed; the second call below relies on that zero too.
    _snwprintf(line, 127, L"第 %d 张 · %s · 第 %d 页", side.sheet, side.front ? L"正面" : L"背面", side.page);
    line[127] = 0;
    graphics.DrawString(line, -1, &text, PointF(layout.In(0.9), layout.In(1.25)), &ink);
    DrawNumberStrip(graphics, layout, ink, side.sheet, layout.In(0.8));
    _snwprintf(line, 127, L"— %d —", side.page);
    graphics.DrawString(line, -1, &text, PointF(layout.In(3.9), layout.Height() - layout.In(0.7)), &ink);
}

// Student number: eight columns of digit bubbles, the sheet's number filled in.
void DrawStudentNumber(Graphics& graphics, const Layout& layout, const FontFamily& family, const Brush& ink, int sheet)
{
    Pen pen(Color(255, 60, 60, 60), layout.In(0.008f));
    Font small(&family, layout.In(0.1), FontStyleRegular, UnitPixel);
    const float boxLeft = layout.In(0.9), boxTop = layout.In(1.7), cell = layout.In(0.22);
    graphics.DrawString(L"考号", -1, &small, PointF(boxLeft, boxTop - layout.In(0.2)), &ink);
    int digits = 20260000 + sheet;
    // Digits are taken from the right: sheet 42 fills row 2 of column 7 and row 4 of column 6,
    // with the other columns coming from the fixed prefix.
    for (int column = 7; column >= 0; --column, digits /= 10) {
        const int filled = digits % 10;
        for (int row = 0; row < 10; ++row) {
            const float x = boxLeft + column * cell, y = boxTop + row * cell;
            if (row == filled)
                graphics.FillEllipse(&ink, x + cell * 0.15f, y + cell * 0.2f, cell * 0.7f, cell * 0.6f);
            else
                graphics.DrawEllipse(&pen, x + cell * 0.15f, y + cell * 0.2f, cell * 0.7f, cell * 0.6f);
        }
    }
}

void DrawFront(Graphics& graphics, const Layout& layout, const FontFamily& family, const Brush& ink, Random& random)
{
    Pen pen(Color(255, 60, 60, 60), layout.In(0.008f));
    Font small(&family, layout.In(0.1), FontStyleRegular, UnitPixel);

    // Sixty choice questions in four blocks, one answer marked in each.
    const float top = layout.In(4.3), rowHeight = layout.In(0.3), blockWidth = layout.In(1.75);
    wchar_t label[16];
    for (int question = 0; question < 60; ++question) {
        // Fifteen questions per block: index 17 lands in block 1, row 2, and is printed as 18.
        const float x = layout.In(0.9) + (question / 15) * blockWidth;
        const float y = top + (question % 15) * rowHeight;
        _snwprintf(label, 15, L"%d", question + 1);
        label[15] = 0;
        graphics.DrawString(label, -1, &small, PointF(x, y), &ink);
        // One draw per question in question order; changing the order or number of draws changes
        // every later answer for the same seed.
        const int answer = random.Below(4);
        for (int choice = 0; choice < 4; ++choice) {
            const float cx = x + layout.In(0.3) + choice * layout.In(0.3);
            if (choice == answer)
                graphics.FillRectangle(&ink, cx, y + layout.In(0.03), layout.In(0.22), layout.In(0.11));
            else
                graphics.DrawRectangle(&pen, cx, y + layout.In(0.03), layout.In(0.22), layout.In(0.11));
        }
    }
}

// Ruled answer boxes with pencil strokes.
void DrawBack(Graphics& graphics, const Layout& layout, const FontFamily& family, const Brush& ink, Random& random)
{
    Pen frame(Color(255, 60, 60, 60), layout.In(0.01f));
    Pen rule(Color(255, 170, 170, 170), layout.In(0.005f));
    Pen pencil(Color(255, 45, 45, 55), layout.In(0.012f));
    Font small(&family, layout.In(0.12), FontStyleRegular, UnitPixel);
    const float left = layout.In(0.8), width = layout.Width() - 2 * left;
    float top = layout.In(1.7);
    const wchar_t* titles[] = {L"三、解答题 (1)", L"三、解答题 (2)", L"四、作文"};
    for (const wchar_t* title : titles) {
        const float height = layout.In(2.9);
        graphics.DrawRectangle(&frame, left, top, width, height);
        graphics.DrawString(title, -1, &small, PointF(left + layout.In(0.1), top + layout.In(0.08)), &ink);
        int line = 0;
        for (float y = top + layout.In(0.5); y < top + height - layout.In(0.1); y += layout.In(0.3), ++line) {
            graphics.DrawLine(&rule, left + layout.In(0.1), y, left + width - layout.In(0.1), y);
            if (line % 3 == 2)
                continue;
            // A line of handwriting: short connected strokes of varying length.
            float x = left + layout.In(0.2);
            // A written line spans 15% to 54% of the box width.
            const float end = left + width * (0.15f + random.Below(40) / 100.0f);
            while (x < end) {
                // Each segment is 0.05 to 0.16 in long, and about one in six is followed by a 0.1
                // in gap like a word break.
                const float step = layout.In(0.05 + random.Below(12) / 100.0);
                PointF points[4] = {
                    PointF(x, y - layout.In(0.05)),
                    PointF(x + step * 0.3f, y - layout.In(0.2 * random.Below(100) / 100.0)),
                    PointF(x + step * 0.7f, y - layout.In(0.02)),
                    PointF(x + step, y - layout.In(0.15 * random.Below(100) / 100.0))};
                graphics.DrawBeziers(&pencil, points, 4);
                x += step + (random.Below(6) == 0 ? layout.In(0.1) : 0);
            }
        }
        // Three 2.9 in boxes with 0.25 in gaps run from 1.7 in down to 10.9 in.
        top += height + layout.In(0.25);
    }
}

// Scanner grain: every pixel darkened or lightened a little, grey.
void AddGrain(std::vector<BYTE>& pixels, int width, int height, int stride, int grain, Random& random)
{
    for (int y = 0; y < height; ++y) {
        BYTE* pixel = pixels.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, pixel += 3) {
            // Only the first byte of each 24-bit pixel is read and written to all three, so colour
            // is dropped even with grain 0; grain 3 adds -3 to 3, clamped to 0-255. Row padding
            // bytes are left alone.
            int value = pixel[0];
            if (grain > 0) {
                value += random.Below(2 * grain + 1) - grain;
                value = value < 0 ? 0 : value > 255 ? 255 : value;
            }
            pixel[0] = pixel[1] = pixel[2] = static_cast<BYTE>(value);
        }
    }
}

bool EncodeJpeg(Bitmap& bitmap, std::string& jpeg)
{
    CLSID encoder;
    if (!FindJpegEncoder(&encoder))
        return false;
    atl::CComPtr<IStream> stream;
    // TRUE hands the HGLOBAL to the stream, so releasing the CComPtr frees it; the lock scope,
    // declared later, is destroyed first, so the memory is unlocked before it is freed.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return false;
    ULONG quality = kJpegQuality;
    EncoderParameters parameters;
    parameters.Count = 1;
    parameters.Parameter[0].Guid = EncoderQuality;
    parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Value = &quality;
    if (bitmap.Save(stream, &encoder, &parameters) != Ok)
        return false;
    HGLOBAL memory = nullptr;
    STATSTG status = {};
    if (FAILED(GetHGlobalFromStream(stream, &memory)) || FAILED(stream->Stat(&status, STATFLAG_NONAME)))
        return false;
    const GlobalLockScope bytes(memory);
    if (!bytes.Data())
        return false;
    // The size reported by Stat bounds the copy, since the HGLOBAL behind the stream may be larger
    // than what was written.
    jpeg.assign(static_cast<const char*>(bytes.Data()), static_cast<size_t>(status.cbSize.QuadPart));
    return true;
}

}  // namespace

AnswerSheetSide CAnswerSheetPage::SideOfPage(int page, int grain)
{
    AnswerSheetSide side;
    side.page = page;
    // Two pages per sheet, odd pages in front: page 1 is sheet 1 front, page 2 sheet 1 back, page
    // 3 sheet 2 front.
    side.sheet = (page + 1) / 2;
    side.front = page % 2 == 1;
    side.grain = grain;
    return side;
}

CAnswerSheetPage::CAnswerSheetPage(int dpi) : m_dpi(dpi)
{
    const Layout layout(dpi);
    m_width = layout.Width();
    m_height = layout.Height();
    // Rows of 24-bit pixels rounded up to a multiple of four bytes: width 1654 gives 4962, padded
    // to 4964.
    m_stride = (m_width * 3 + 3) & ~3;
    // Each body on its own thread: drawing is the slow part of starting.
    bool drawn[2 * kVariants] = {};
    std::vector<std::thread> threads;
    for (int body = 0; body < 2 * kVariants; ++body) {
        // Body 2v is the front and 2v + 1 the back of variant v; each thread writes only its own
        // buffer and its own drawn slot.
        threads.emplace_back([this, body, &drawn] {
            const int variant = body / 2;
            const bool front = body % 2 == 0;
            drawn[body] = DrawBody(front ? m_fronts[variant] : m_backs[variant], front, variant);
        });
    }
    m_ready = true;
    // drawn[body] is read only after that thread is joined, and every thread is joined before the
    // constructor returns, so the captured array outlives them all; m_ready ends true only if all
    // bodies drew.
    for (int body = 0; body < 2 * kVariants; ++body) {
        threads[body].join();
        m_ready = m_ready && drawn[body];
    }
}

bool CAnswerSheetPage::DrawBody(std::vector<BYTE>& pixels, bool front, int variant) const
{
    const Layout layout(m_dpi);
    const auto family = MakeFontFamily();
    SolidBrush ink(Color(255, 25, 25, 25));
    // The buffer is sized before the Bitmap wraps it, so GDI+ draws straight into pixels; it must
    // not be resized while bitmap and graphics live.
    pixels.assign(static_cast<size_t>(m_stride) * m_height, 0);
    Bitmap bitmap(m_width, m_height, m_stride, PixelFormat24bppRGB, pixels.data());
    Graphics graphics(&bitmap);
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
    graphics.Clear(Color(255, 236, 236, 234));
    // The seed differs per variant and per side, so each body has its own repeatable sequence.
    Random random(static_cast<unsigned>(variant + 1) * 2654435761u + (front ? 1u : 0u));
    DrawPositionMarks(graphics, layout, ink);
    if (front)
        DrawFront(graphics, layout, *family, ink, random);
    else
        DrawBack(graphics, layout, *family, ink, random);
    return bitmap.GetLastStatus() == Ok && graphics.GetLastStatus() == Ok;
}

bool CAnswerSheetPage::RenderJpeg(const AnswerSheetSide& side, std::string& jpeg) const
{
    if (!m_ready)
        return false;
    // Sheets share bodies cyclically by sheet % kVariants.
    const int variant = side.sheet % kVariants;
    // A copy, so header, grain and encoding never touch the cached body.
    std::vector<BYTE> pixels = side.front ? m_fronts[variant] : m_backs[variant];
    Bitmap bitmap(m_width, m_height, m_stride, PixelFormat24bppRGB, pixels.data());
    // Stamps the dpi into the bitmap so the JPEG carries the page resolution.
    bitmap.SetResolution(static_cast<REAL>(m_dpi), static_cast<REAL>(m_dpi));
    {
        const Layout layout(m_dpi);
        const auto family = MakeFontFamily();
        SolidBrush ink(Color(255, 25, 25, 25));
        Graphics graphics(&bitmap);
        graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
        DrawHeader(graphics, layout, *family, ink, side);
        if (side.front)
            DrawStudentNumber(graphics, layout, *family, ink, side.sheet);
        if (graphics.GetLastStatus() != Ok)
            return false;
    }
    // Grain is seeded by page alone, so a page renders the same each time for the same grain.
    Random random(static_cast<unsigned>(side.page) * 2246822519u);
    // AddGrain edits the buffer the bitmap wraps, so the encoder sees the grain.
    AddGrain(pixels, m_width, m_height, m_stride, side.grain, random);
    return EncodeJpeg(bitmap, jpeg);
}
