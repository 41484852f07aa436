/*
 * Decodes an animated image from a raw resource into one premultiplied 32-bit bitmap per frame,
 * plus one delay in milliseconds per frame, and draws any frame by index. SetAttribute fetches
 * "src" as an IMGX raw buffer, wraps it in a memory stream and passes the decoded bitmap to
 * ReadFrames. ReadFrames fills frames_ and delaysMs_ to the same length. GetSkinSize,
 * GetFrameDelay and DrawByIndex read those vectors and fall back to zero, the default delay or no
 * drawing when the index is out of range or nothing is loaded.
 */
#include "soui/SSkinGif.h"

#include "soui/SApplication.h"

#include <shlwapi.h>

#include <algorithm>

namespace soui {

namespace {

const int kDefaultDelayMs = 100;

}  // namespace

HRESULT SSkinGif::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name != L"src")
        return SSkinObjBase::SetAttribute(name, value);
    // Old frames and delays are dropped first, so a failed load leaves the skin empty and returns
    // S_FALSE instead of keeping the previous image.
    frames_.clear();
    delaysMs_.clear();
    SApplication* app = SApplication::GetInstance();
    std::vector<BYTE> buffer;
    if (!app || !app->GetRawBuffer(value, &buffer, L"IMGX") || buffer.empty())
        return S_FALSE;
    IStream* stream = SHCreateMemStream(buffer.data(), static_cast<UINT>(buffer.size()));
    if (!stream)
        return S_FALSE;
    {
        // The bitmap reads from the stream, so it sits in its own scope and is destroyed before
        // the stream is released.
        Gdiplus::Bitmap decoded(stream);
        if (decoded.GetLastStatus() == Gdiplus::Ok && decoded.GetWidth() > 0 && decoded.GetHeight() > 0)
            ReadFrames(decoded);
    }
    stream->Release();
    return frames_.empty() ? S_FALSE : S_OK;
}

void SSkinGif::ReadFrames(Gdiplus::Bitmap& decoded)
{
    GUID dimension = Gdiplus::FrameDimensionTime;
    // A still image can report zero time frames; clamping to one still yields a single frame
    // copied from the bitmap.
    const UINT frames = std::max<UINT>(1, decoded.GetFrameCount(&dimension));
    const INT width = decoded.GetWidth(), height = decoded.GetHeight();
    for (UINT i = 0; i < frames; ++i) {
        if (frames > 1)
            decoded.SelectActiveFrame(&dimension, i);
        auto frame = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
        Gdiplus::Graphics graphics(frame.get());
        // Source-copy writes every pixel, transparent ones included, straight into the new frame
        // instead of blending over its initial contents.
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        graphics.DrawImage(&decoded, 0, 0, width, height);
        frames_.push_back(std::move(frame));
    }
    // Every frame starts at 100 ms, so frames without a delay entry keep that value.
    delaysMs_.assign(frames, kDefaultDelayMs);
    // Delays come in hundredths of a second, one 32-bit value per frame.
    const UINT size = decoded.GetPropertyItemSize(PropertyTagFrameDelay);
    // A size no larger than the header means there is no value data to read.
    if (size <= sizeof(Gdiplus::PropertyItem))
        return;
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (decoded.GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok)
        return;
    // length is in bytes at 4 bytes per delay, capped at the frame count so neither array is
    // overrun; a length of 40 with 12 frames reads 10 delays, and frames 10 and 11 keep the
    // default.
    const UINT count = std::min<UINT>(frames, item->length / 4);
    const auto* delays = static_cast<const UINT*>(item->value);
    for (UINT i = 0; i < count; ++i)
        delaysMs_[i] = delays[i] > 0 ? static_cast<int>(delays[i]) * 10 : kDefaultDelayMs;
}

SIZE SSkinGif::GetSkinSize() const
{
    if (frames_.empty())
        return SIZE{0, 0};
    return SIZE{static_cast<LONG>(frames_[0]->GetWidth()), static_cast<LONG>(frames_[0]->GetHeight())};
}

int SSkinGif::GetFrameDelay(int index) const
{
    if (index < 0 || index >= GetStates())
        return kDefaultDelayMs;
    return delaysMs_[index];
}

void SSkinGif::DrawByIndex(SRenderTarget* target, const RECT& rect, int index, BYTE alpha)
{
    if (index < 0 || index >= GetStates())
        return;
    const SIZE size = GetSkinSize();
    // Every frame was created at the decoded width and height, so the first frame's size serves as
    // the source rectangle for any index.
    target->DrawImage(frames_[index].get(), rect, RECT{0, 0, size.cx, size.cy}, alpha);
}

}  // namespace soui
