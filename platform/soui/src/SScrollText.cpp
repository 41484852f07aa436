/*
 * Shows a single line of static text that scrolls left one pixel per step when it is wider than
 * the control, driven by the container's timeline. Measure decides whether scrolling is needed and
 * registers for frames. OnNextFrame counts down by kFrameCost on each frame and moves offset_ when
 * the count goes negative. With rollType 0 the text loops back to back; with any other value it
 * restarts from the right edge.
 */
#include "soui/SScrollText.h"

#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

namespace {
// With speed 20 the countdown goes 20, 10, 0, -10, so the text moves once every third frame.
const int kFrameCost = 10;
const UINT kScrollFormat = DT_LEFT | DT_SINGLELINE | DT_VCENTER;
}  // namespace

SScrollText::~SScrollText()
{
    LeaveTimeline();
}

HRESULT SScrollText::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"speed") {
        speed_ = ParseInt(value, 20);
        return S_OK;
    }
    if (name == L"rolltype") {
        rollType_ = ParseInt(value, 0);
        return S_OK;
    }
    return SStatic::SetAttribute(name, value, loading);
}

void SScrollText::SetWindowText(const std::wstring& text)
{
    SStatic::SetWindowText(text);
    const RECT client = GetClientRect();
    Measure(client.right - client.left);
}

void SScrollText::Measure(int width)
{
    const SIZE text = SRenderTarget::MeasureText(text_, GetFont());
    // Text that fits needs no scrolling; a textWidth_ of 0 records this and makes OnNextFrame and
    // OnPaint skip scrolling.
    if (text.cx - width <= 0) {
        offset_ = 0;
        textWidth_ = 0;
        return;
    }
    textWidth_ = text.cx;
    // Starting at minus the width places the text just past the right edge.
    if (rollType_ == 1)
        offset_ = -width;
    UpdateTimeline();
}

void SScrollText::UpdateTimeline()
{
    ISwndContainer* container = GetContainer();
    if (IsVisible(TRUE)) {
        if (container && !onTimeline_)
            onTimeline_ = container->RegisterTimelineHandler(this);
        countdown_ = speed_;
    } else {
        LeaveTimeline();
    }
}

void SScrollText::LeaveTimeline()
{
    if (onTimeline_ && GetContainer())
        GetContainer()->UnregisterTimelineHandler(this);
    onTimeline_ = false;
}

void SScrollText::OnNextFrame(int)
{
    countdown_ -= kFrameCost;
    if (countdown_ >= 0)
        return;
    countdown_ = speed_;
    if (textWidth_ <= 0)
        return;
    ++offset_;
    // With rollType 0 the offset restarts at 0, where the second copy drawn by OnPaint has just
    // been; other values start again past the right edge. The completion handler is told about
    // every pass.
    if (offset_ > textWidth_) {
        if (rollType_ == 0) {
            offset_ = 0;
        } else {
            const RECT client = GetClientRect();
            offset_ = client.left - client.right;
        }
        if (completion_)
            completion_->OnScrollPassed(this);
    }
    Invalidate();
}

void SScrollText::OnSize(UINT type, SIZE size)
{
    SStatic::OnSize(type, size);
    Measure(size.cx);
}

void SScrollText::OnShowWindow(BOOL show, UINT status)
{
    SStatic::OnShowWindow(show, status);
    if (textWidth_)
        UpdateTimeline();
}

void SScrollText::OnDestroy()
{
    LeaveTimeline();
    SStatic::OnDestroy();
}

void SScrollText::OnPaint(SRenderTarget* target)
{
    DrawBackground(target);
    if (text_.empty())
        return;
    const RECT client = GetClientRect();
    if (textWidth_ <= 0) {
        target->DrawText(text_, client, GetFont(), GetTextColor(), kScrollFormat);
        return;
    }
    target->PushClipRect(client);
    // Each copy gets a rectangle as wide as the text, so that it is never wrapped or cut.
    const LONG width = std::max<LONG>(textWidth_ + 1, client.right - client.left);
    RECT first = {client.left - offset_, client.top, client.left - offset_ + width, client.bottom};
    target->DrawText(text_, first, GetFont(), GetTextColor(), kScrollFormat);
    // A second copy follows the first with no gap once the tail of the first is inside the client.
    // Text 300 wide at offset 150 in a client 200 wide ends at 150, so the copy starts there.
    if (rollType_ == 0 && textWidth_ - offset_ < client.right - client.left) {
        RECT second = first;
        OffsetRect(&second, textWidth_, 0);
        target->DrawText(text_, second, GetFont(), GetTextColor(), kScrollFormat);
    }
    target->PopClip();
}

}  // namespace soui
