// CFrameworkImp: the label client's process frame. It starts the window kit, binds the label
// printer library, runs the main window, and owns a hidden window that watches the exit-request
// event the marking client sets: once a second, and when it is set the process ends.
#pragma once

#include <windows.h>

#include <atl/atl.h>

class CFrameworkImp : public atl::CWindowImpl<CFrameworkImp> {
public:
    static const UINT_PTR kExitPollTimerId = 2341;
    static const UINT kExitPollPeriodMs = 1000;
    static const UINT kStartedMessage = 2034;

    static CFrameworkImp* GetInstance();

    // Keeps the exit-request event, starts the kit, loads and binds the printer library from the
    // program's folder, creates the hidden window with its timer. E_FAIL (logged) when the hidden
    // window cannot be made.
    HRESULT Init(HANDLE exitEvent);
    // Creates, shows and runs the main window; the kit's message-loop result, or -1 (logged) when
    // the window cannot be made.
    int RunMainDialog();
    // Frees the printer library, shuts the browser library and the kit down; 0.
    HRESULT Uninit();
    // Closes the exit-request event; 0.
    HRESULT CloseExitEvent();

    // The hidden window: WM_DESTROY posted to it ends the process.
    HWND GetHiddenWindow() const { return m_hWnd; }
    // The printer library, null when it could not be loaded.
    HMODULE GetPrinterLibrary() const { return m_printerLibrary; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId = 0) override;

private:
    CFrameworkImp() = default;
    ~CFrameworkImp() override = default;

    void LoadPrinterLibrary();

    HANDLE m_exitEvent = nullptr;
    HMODULE m_printerLibrary = nullptr;
};
