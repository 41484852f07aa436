// "scrolltext": a one-line text that scrolls sideways when it is wider than its area, one pixel
// at a time with the host's animation timeline. Attributes: "speed" (the countdown a frame takes
// 10 from before the text moves on, 20 by default: one pixel every third frame) and "rolltype"
// (0: the text runs as an endless band; 1: it leaves on the left and comes back from the right).
// A text that fits stands still.
#pragma once

#include "soui/SStatic.h"

namespace soui {

class SScrollText;

// Told after each full pass of the text.
class IScrollTextCompletion {
public:
    virtual ~IScrollTextCompletion() = default;
    virtual void OnScrollPassed(SScrollText* sender) = 0;
};

class SScrollText : public SStatic, public ITimelineHandler {
    KIT_CLASS_NAME(SScrollText, SStatic, L"scrolltext")
public:
    ~SScrollText() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    void SetWindowText(const std::wstring& text) override;
    void SetCompletion(IScrollTextCompletion* completion) { completion_ = completion; }

    // One animation frame.
    void OnNextFrame(int elapsedMs) override;

    // The text's width against the client width w: 0 when it fits (no scrolling).
    void Measure(int width);
    void UpdateTimeline();

    int GetOffset() const { return offset_; }
    int GetTextWidth() const { return textWidth_; }
    int GetSpeed() const { return speed_; }
    int GetRollType() const { return rollType_; }
    bool IsOnTimeline() const { return onTimeline_; }

protected:
    void OnPaint(SRenderTarget* target) override;
    void OnSize(UINT type, SIZE size) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnDestroy() override;

private:
    void LeaveTimeline();

    int speed_ = 20;
    int rollType_ = 0;
    int offset_ = 0;
    int textWidth_ = 0;
    int countdown_ = 0;
    bool onTimeline_ = false;
    IScrollTextCompletion* completion_ = nullptr;
};

}  // namespace soui
