// "edit": a text box. The typing, caret, selection, clipboard and input-method work is done by
// a native edit window that the control places over its own rectangle inside the host window;
// the control keeps it in step with its place, visibility and enabled state, and draws the same
// text itself when the host is rendered off screen.
//
// Attributes: password, readOnly, maxBuf (longest text), cueText (grey text shown while the
// box is empty and has no focus), multiLines, colorText, colorBkgnd, skin.
//
// Every change of the text fires EVT_RE_NOTIFY with EN_CHANGE while the event mask holds
// ENM_CHANGE (the default). A text set from code fires it too, but only when the text differs
// from the one shown, so a handler may set the text again without looping.
// Tab moves the keyboard focus on; Enter and Escape go to the host window as WM_KEYDOWN.
#pragma once

#include "soui/SWindow.h"

#include <richedit.h>

namespace soui {

class SRichEdit : public SWindow {
    KIT_CLASS_NAME(SRichEdit, SWindow, L"edit")
public:
    SRichEdit();
    ~SRichEdit() override;

    std::wstring GetWindowText(BOOL raw = FALSE) override;
    void SetWindowText(const std::wstring& text) override;
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override;
    std::wstring GetProbeText() override;
    BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void SyncHostedWindow() override;

    // Selects from start to end (-1 as end: to the end of the text) and scrolls the caret into
    // view unless noScroll.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    DWORD SetEventMask(DWORD mask);
    DWORD GetEventMask() const { return eventMask_; }
    bool IsPassword() const { return password_; }
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    const std::wstring& GetCueText() const { return cueText_; }
    int GetMaxLength() const { return maxLength_; }
    // The native edit window (null while the control has no host window).
    HWND GetEditHwnd() const { return edit_; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSetFocus() override;
    void DrawText(SRenderTarget* target) override;
    RECT GetTextRect() const override;

private:
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnEditCommand(UINT code);
    void NotifyChange();
    void ApplyFont();
    HBRUSH BackgroundBrush();
    void PaintCueText(HWND hwnd);

    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH brush_ = nullptr;
    DWORD brushColor_ = 0;
    bool password_ = false;
    bool readOnly_ = false;
    int maxLength_ = 0;
    std::wstring cueText_;
    DWORD eventMask_ = ENM_CHANGE;
    int settingText_ = 0;
};

}  // namespace soui
