// "gifplayer": plays the frames of its skin one after the other while it is shown: a "gif"
// skin with each frame's own delay, or any skin of several pictures (an "imglist" with states)
// at "interval" milliseconds a picture (100 by default). It moves on with the host's animation
// timeline and leaves it while hidden.
#pragma once

#include "soui/SWindow.h"

namespace soui {

class SGifPlayer : public SWindow, public ITimelineHandler {
    KIT_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer")
public:
    ~SGifPlayer() override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    SIZE GetDesiredSize(const RECT& parentClient) override;
    void OnNextFrame(int elapsedMs) override;

    int GetFrame() const { return frame_; }
    int GetFrameCount() const;
    bool IsPlaying() const { return playing_; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnPaint(SRenderTarget* target) override;

private:
    int CurrentDelay() const;
    void Play(bool play);

    int frame_ = 0;
    int elapsedMs_ = 0;
    int intervalMs_ = 100;
    bool playing_ = false;
};

}  // namespace soui
