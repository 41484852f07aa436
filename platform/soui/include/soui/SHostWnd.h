// SHostWnd: a real top-level window that hosts one control tree built from a layout. It draws
// the tree double-buffered, turns mouse messages into control input (hit test, capture, hover
// and leave, a click on button-up) and receives every control event in OnFireEvent.
//
// A program's window class derives from it and overrides ProcessWindowMessage: its own map
// runs first and passes what it leaves unhandled to SHostWnd::ProcessWindowMessage.
//
// Layout documents look like
//   <host name="dlg_x" title="@string/title" width="400" height="300" wndType="appMain"
//         skin="skin_border" margin="9">
//     <root colorBkgnd="#FFFFFF"> ...controls... </root>
//   </host>
// Host attributes: name, title, bigIcon/smallIcon ("ICON_LOGO:32"), width, height, minsize
// ("w,h"), resizable, toolWindow, appWnd, translucent (a layered window drawn with per-pixel
// alpha; a window that hosts native text boxes is drawn opaque, as those cannot show in one),
// wndType ("normal" or "appMain": the
// program's main window, whose destruction ends the message loop); skin, margin, colorBkgnd
// and font are handed to the root control.
#pragma once

#include "soui/SRenderTarget.h"
#include "soui/SWindow.h"
#include "soui/SwndContainer.h"

#include <memory>
#include <string>
#include <vector>

namespace soui {

struct SHostAttributes {
    std::wstring name;
    std::wstring title;
    std::wstring bigIcon;
    std::wstring smallIcon;
    int width = 0;
    int height = 0;
    SIZE minSize = {0, 0};
    bool resizable = false;
    bool toolWindow = false;
    bool appWindow = false;
    bool translucent = false;
    std::wstring wndType = L"normal";
};

class SHostWnd : public ISwndContainer {
public:
    // layoutName: "LAYOUT:name" or just the name.
    explicit SHostWnd(LPCWSTR layoutName = nullptr);
    virtual ~SHostWnd();
    SHostWnd(const SHostWnd&) = delete;
    SHostWnd& operator=(const SHostWnd&) = delete;

    // Creates the window with the layout's size when cx and cy are both 0. Null on failure
    // (no such layout, or the window could not be made).
    HWND Create(HWND owner, int x = 0, int y = 0, int cx = 0, int cy = 0);
    HWND Create(HWND owner, const RECT& rect);

    HWND m_hWnd = nullptr;
    HWND GetHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    // Shows or hides the window with a system animation (AW_CENTER, AW_HIDE, ...) over time ms;
    // a translucent window, which the system cannot animate, is shown or hidden at once.
    BOOL AnimateHostWindow(DWORD time, DWORD flags);
    // Puts the window in front of the others and activates it (restoring it when minimised).
    void BringToFront();
    // Moves the keyboard focus to the next (or previous) focusable control in document order.
    bool FocusNext(bool backwards = false);
    // Uses a layout document given as text instead of a named layout resource.
    void SetLayoutXml(const std::string& utf8Xml) { layoutXml_ = utf8Xml; }

    // Centres over center when it is a visible, not minimised window; without one, over the
    // active window when that is visible and not minimised; else on the screen's work area.
    BOOL CenterWindow(HWND center = nullptr);

    const SHostAttributes& GetHostAttributes() const { return attributes_; }
    SWindow* GetRoot() const { return root_.get(); }
    SWindow* FindChildByName(const std::wstring& name) const
    {
        return root_ ? (root_->GetName() == name ? root_.get() : root_->FindChildByName(name)) : nullptr;
    }
    template <class T>
    T* FindChildByName2(const std::wstring& name) const
    {
        SWindow* found = FindChildByName(name);
        return found && found->IsClass(T::GetClassName()) ? static_cast<T*>(found) : nullptr;
    }
    SWindow* FindChildByID(int id) const { return root_ ? root_->FindChildByID(id) : nullptr; }
    template <class T>
    T* FindChildByID2(int id) const
    {
        SWindow* found = FindChildByID(id);
        return found && found->IsClass(T::GetClassName()) ? static_cast<T*>(found) : nullptr;
    }

    // The host's event handler: every event of the tree's controls arrives here after the
    // control's own subscribers. Answer TRUE when handled.
    BOOL OnFireEvent(EventArgs* e) override { return FALSE; }

    // The host's message map.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                      DWORD mapId = 0);
    // The host's mouse handling (WM_MOUSEFIRST to WM_MOUSELAST and WM_MOUSELEAVE). A left
    // double-click is swallowed.
    LRESULT OnMouseEvent(UINT message, WPARAM wParam, LPARAM lParam);

    // Draws the tree into a render target of the client size (layout brought up to date).
    bool RenderTo(SRenderTarget* target);

    // ISwndContainer
    HWND GetHostHwnd() override { return m_hWnd; }
    void OnSetSwndCapture(SWindow* window) override;
    void OnReleaseSwndCapture() override;
    SWindow* GetCapture() override { return capture_; }
    void OnSetSwndFocus(SWindow* window) override;
    SWindow* GetFocus() override { return focus_; }
    SWindow* GetHover() override { return hover_; }
    void OnInvalidateRect(const RECT& rect) override;
    void OnUpdateWindow() override;
    void OnRequestRelayout() override;
    void OnUpdateLayoutIfNeeded() override;
    void OnSwndUnavailable(SWindow* window) override;
    void OnDeferDestroy(SWindow* window) override;
    bool RegisterTimelineHandler(ITimelineHandler* handler) override;
    bool UnregisterTimelineHandler(ITimelineHandler* handler) override;
    SRenderTarget* GetRenderTarget(const RECT& rect) override;
    void ReleaseRenderTarget(SRenderTarget* target) override;

    // The timeline's timer (WM_TIMER with this id) and the time one tick stands for.
    static const UINT_PTR kTimelineTimerId = 0x534B;
    static const int kTimelineIntervalMs = 10;

    // The tip of the control under the mouse (what the host's tooltip shows).
    std::wstring GetCurrentTip() const;

    static LRESULT CALLBACK HostWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Builds the control tree (WM_CREATE).
    virtual BOOL InitLayout();

private:
    bool LoadLayout();
    void ReadHostAttributes(pugi::xml_node host);
    void Paint(HDC dc);
    void SetHover(SWindow* window, WPARAM wParam, LPARAM lParam);
    void OnNcDestroyed();
    void ReleaseDeferred();
    void UpdateLayered();
    // Hands the buffer's picture to the layered window as it is.
    void PresentLayered();
    void OnTimelineTick();
    void CreateToolTip();
    void OnHoverChanged();
    bool IsLayered() const;

    std::wstring layoutName_;
    std::string layoutXml_;
    bool layeredPending_ = false;
    bool drawingDirect_ = false;  // between GetRenderTarget and ReleaseRenderTarget
    RECT directRect_ = {0, 0, 0, 0};
    std::vector<ITimelineHandler*> timeline_;
    HWND toolTip_ = nullptr;
    std::wstring toolTipText_;
    std::unique_ptr<pugi::xml_document> layout_;
    SHostAttributes attributes_;
    std::unique_ptr<SWindow> root_;
    std::unique_ptr<SWindow> deferredRoot_;  // a root destroyed while its controls were busy
    std::vector<std::unique_ptr<SWindow>> deferredWindows_;  // controls removed while busy
    std::unique_ptr<SRenderTarget> buffer_;
    SWindow* capture_ = nullptr;
    SWindow* focus_ = nullptr;
    SWindow* hover_ = nullptr;
    bool layoutDirty_ = true;
    bool inLayout_ = false;
    bool trackingLeave_ = false;
    int dispatchDepth_ = 0;
};

}  // namespace soui
