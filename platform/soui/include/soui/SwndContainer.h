// What a control needs from whatever hosts its tree: the native window, the event handler of
// last resort, and the one-per-tree states (capture, keyboard focus, hover), redraw and layout.
#pragma once

#include <windows.h>

namespace soui {

class EventArgs;
class SRenderTarget;
class SWindow;

// Something that moves on with the kit's animation timeline, one frame per tick.
class ITimelineHandler {
public:
    virtual ~ITimelineHandler() = default;
    // elapsedMs: the time one tick stands for.
    virtual void OnNextFrame(int elapsedMs) = 0;
};

class ISwndContainer {
public:
    virtual ~ISwndContainer() = default;

    virtual HWND GetHostHwnd() = 0;
    // The event handler that sees every event of the tree's controls; true when handled.
    virtual BOOL OnFireEvent(EventArgs* e) = 0;

    virtual void OnSetSwndCapture(SWindow* window) = 0;
    virtual void OnReleaseSwndCapture() = 0;
    virtual SWindow* GetCapture() = 0;

    virtual void OnSetSwndFocus(SWindow* window) = 0;
    virtual SWindow* GetFocus() = 0;
    virtual SWindow* GetHover() = 0;

    virtual void OnInvalidateRect(const RECT& rect) = 0;
    virtual void OnUpdateWindow() = 0;
    virtual void OnRequestRelayout() = 0;
    // Runs a requested layout now, so that rectangles are current.
    virtual void OnUpdateLayoutIfNeeded() = 0;

    // A control is going away or can no longer take input (hidden, disabled): the container
    // drops it from capture, focus and hover.
    virtual void OnSwndUnavailable(SWindow* window) = 0;

    // Takes a control that was removed from the tree and deletes it once no handler of the
    // current message can still be running inside it (at once by default).
    virtual void OnDeferDestroy(SWindow* window);

    // The animation timeline: registered handlers get a frame per tick while registered. Custom
    // controls register while they are shown and unregister when hidden or destroyed.
    virtual bool RegisterTimelineHandler(ITimelineHandler* handler) { return false; }
    virtual bool UnregisterTimelineHandler(ITimelineHandler* handler) { return false; }

    // Drawing outside the paint cycle, for a control whose pixels arrive on their own: a render
    // target holding the host's last drawn picture, clipped to rect (host client co-ordinates);
    // null while the host has no picture yet or another such drawing is under way.
    // ReleaseRenderTarget shows what was drawn there at once, without drawing the tree again.
    virtual SRenderTarget* GetRenderTarget(const RECT& rect) { return nullptr; }
    virtual void ReleaseRenderTarget(SRenderTarget* target) {}
};

}  // namespace soui
