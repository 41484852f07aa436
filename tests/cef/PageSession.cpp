/*
 * PageSession starts a LumenProcess on the default program and hands it this session; frames
 * arrive in OnFrame while Pump runs. OnFrame copies each dirty rectangle into m_view, a
 * 4-byte-per-pixel copy of the page. WaitFor alternates Pump with a wait of up to 50 ms on the
 * process's event handle until a condition holds or the deadline passes. Load, Settle and the
 * pixel and picture helpers are built on that loop and on the view. The destructor gives the
 * process 3 s to stop.
 */
#include "PageSession.h"

#include <gdiplus.h>

#include <cstring>

#include "TestFiles.h"

PageSession::PageSession(int width, int height) : m_process(this)
{
    m_started = m_process.Start(lumen::LumenProcess::DefaultProgram(), width, height);
}

PageSession::~PageSession()
{
    m_process.Stop(3000);
}

bool PageSession::WaitFor(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        m_process.Pump();
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        HANDLE waiting = m_process.EventsWaiting();
        WaitForSingleObject(waiting, static_cast<DWORD>(end - now < 50 ? end - now : 50));
    }
}

bool PageSession::Load(const std::string& url, DWORD timeoutMs)
{
    // The counts are taken before navigating, so only ends or errors that arrive later count. A
    // load error or a gone process ends the wait early, and the result is then false.
    const size_t ends = loadEnds.size(), errors = loadErrors.size();
    m_process.Navigate(url);
    WaitFor([&] { return loadEnds.size() > ends || loadErrors.size() > errors || gone; }, timeoutMs);
    return loadEnds.size() > ends;
}

void PageSession::Settle(DWORD quietMs, DWORD timeoutMs)
{
    // Waits until at least one frame has arrived and none for quietMs since. The unsigned
    // difference of GetTickCount values stays correct across its wrap.
    WaitFor([&] { return frames > 0 && GetTickCount() - m_lastFrame >= quietMs; }, timeoutMs);
}

void PageSession::Click(int x, int y)
{
    m_process.Mouse(0, 0, x, y, 0, 0);
    m_process.Mouse(1, 0, x, y, 1, 0);
    m_process.Mouse(2, 0, x, y, 1, 0);
}

void PageSession::OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty)
{
    // A new size reallocates a zeroed view, e.g. 800×600 gives 1,920,000 bytes; pixels is treated
    // as the full frame with the same row length of width*4 bytes.
    if (width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_view.assign(static_cast<size_t>(width) * height * 4, 0);
    }
    for (const RECT& r : dirty)
        for (int y = r.top; y < r.bottom; ++y) {
            // Byte offset of the rectangle's first pixel in row y, the same in both buffers; e.g.
            // y=10, left=5, width=800 gives (8000+5)*4 = 32020.
            const size_t offset = (static_cast<size_t>(y) * width + r.left) * 4;
            std::memcpy(&m_view[offset], pixels + offset, static_cast<size_t>(r.right - r.left) * 4);
        }
    ++frames;
    m_lastFrame = GetTickCount();
}

uint32_t PageSession::Pixel(int x, int y) const
{
    const uint8_t* p = &m_view[(static_cast<size_t>(y) * m_width + x) * 4];
    // Bytes are read in memory order blue, green, red and packed as 0xRRGGBB; the fourth byte is
    // dropped.
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

namespace {

// The encoder list is queried twice, first for its size, then filled; the buffer holds the
// ImageCodecInfo array together with the strings it points to, which is why it is sized in bytes.
bool PngEncoder(CLSID* clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return false;
    std::vector<char> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i)
        if (wcscmp(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    return false;
}

}  // namespace

bool PageSession::SavePng(const std::wstring& path) const
{
    if (m_view.empty())
        return false;
    // GDI+ is started and shut down on each call; the bitmap lives in an inner scope so that it is
    // destroyed before GdiplusShutdown.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return false;
    bool saved = false;
    {
        // The bitmap wraps m_view directly, with a stride of width*4 and a format that ignores the
        // fourth byte.
        Gdiplus::Bitmap bitmap(m_width, m_height, m_width * 4, PixelFormat32bppRGB,
                               const_cast<BYTE*>(m_view.data()));
        CLSID png;
        saved = PngEncoder(&png) && bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

std::wstring PictureFolder()
{
    const std::wstring folder = ProgramFolder() + L"pages\\";
    // A failure when the folder already exists is ignored; callers get the path either way.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}
