/*
 * Animates a skin frame by frame: the player registers with its container's timeline while visible
 * and unregisters when hidden or destroyed. Each tick adds the elapsed time and advances past
 * every frame whose delay is used up. The delay comes from the SSkinGif per-frame delay for a skin
 * of that class and from interval otherwise.
 */
#include "soui/SGifPlayer.h"

#include "soui/SSkinGif.h"
#include "soui/SUtils.h"

#include <algorithm>

namespace soui {

SGifPlayer::~SGifPlayer()
{
    Play(false);
}

HRESULT SGifPlayer::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"interval") {
        // interval defaults to 100 ms and is clamped to at least 10 ms.
        intervalMs_ = std::max(10, ParseInt(value, 100));
        return S_OK;
    }
    const HRESULT result = SWindow::SetAttribute(name, value, loading);
    // A new skin restarts the animation at frame 0.
    if (name == L"skin") {
        frame_ = 0;
        elapsedMs_ = 0;
    }
    return result;
}

SIZE SGifPlayer::GetDesiredSize(const RECT& parentClient)
{
    return GetSkin() ? GetSkin()->GetSkinSize() : SWindow::GetDesiredSize(parentClient);
}

int SGifPlayer::GetFrameCount() const
{
    // A skin reporting fewer than one state still counts as one frame; with no skin the count is
    // 0.
    return GetSkin() ? std::max(1, GetSkin()->GetStates()) : 0;
}

int SGifPlayer::CurrentDelay() const
{
    if (GetSkin() && GetSkin()->IsClass(SSkinGif::GetClassName()))
        return static_cast<SSkinGif*>(GetSkin())->GetFrameDelay(frame_);
    return intervalMs_;
}

int SGifPlayer::OnCreate()
{
    Play(IsVisible(FALSE) != FALSE);
    return 0;
}

void SGifPlayer::OnDestroy()
{
    Play(false);
}

void SGifPlayer::OnShowWindow(BOOL show, UINT)
{
    Play(show != FALSE);
}

void SGifPlayer::Play(bool play)
{
    if (play == playing_ || !GetContainer())
        return;
    // playing_ follows the container's answer: a refused registration leaves it false, and a
    // failed removal leaves it true.
    playing_ = play ? GetContainer()->RegisterTimelineHandler(this) : !GetContainer()->UnregisterTimelineHandler(this);
}

void SGifPlayer::OnNextFrame(int elapsedMs)
{
    const int frames = GetFrameCount();
    if (frames <= 1 || !IsVisible(TRUE))
        return;
    elapsedMs_ += elapsedMs;
    bool moved = false;
    // A long tick may pass several short frames.
    for (int guard = 0; elapsedMs_ >= CurrentDelay() && guard < frames; ++guard) {
        elapsedMs_ -= CurrentDelay();
        frame_ = (frame_ + 1) % frames;
        moved = true;
    }
    if (moved)
        Invalidate();
}

void SGifPlayer::OnPaint(SRenderTarget* target)
{
    if (GetSkin())
        GetSkin()->DrawByIndex(target, GetClientRect(), frame_);
}

}  // namespace soui
