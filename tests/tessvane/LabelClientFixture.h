// The label client's main window in the test program: the framework started once (window kit,
// printer library from this program's folder), the platform's addresses pointed at the simulator,
// and one main window per test with the helpers that drive it and look into it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EmulatedPrinter.h"
#include "LabelImages.h"
#include "MainDlg.h"
#include "PrintFailure.h"
#include "SCefWebView.h"
#include "SimulatorControl.h"

// The printer library the program bound at start.
HMODULE PrinterLibrary();

// Takes messages until done() holds or timeoutMs (times TimeScale()) have passed; whether it held.
// PumpFor takes them for that long, unstretched.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
void PumpFor(int milliseconds);

// A folder of this program's folder for what a test leaves to be looked at (PNG files).
std::wstring OutputFolder(const std::wstring& name);

class LabelClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the main window as the framework does (without showing the title) and waits for its
    // first navigation.
    void OpenMainWindow();
    CMainDlg& Window() { return *m_window; }
    SCefWebView* Browser();
    bool Visible(const std::wstring& name);
    // The print request as the page sends it; refused: as the browser control reports a request
    // of a page that may not send it.
    BOOL Notify(const std::wstring& name, const std::vector<std::wstring>& arguments, bool refused = false);
    // A press and release of the left button on the control's middle.
    void Click(const std::wstring& name);
    // Waits for the success or the failure panel; the panel's name.
    std::wstring WaitForPrintEnd(int timeoutMs = 30000);
    // What the failure panel says.
    std::wstring FailureText();
    // Whether the window shows the failure panel telling this, and neither printing nor success.
    bool ShowsFailure(PrintFailure failure, int labelsPrinted = 0);

    std::wstring ArchiveUrl(const std::wstring& path) const;
    // The downloads of path the simulator saw.
    int DownloadsOf(const std::string& path);

    SimulatorControl m_simulator{"TESSVANE_SIM_PORTS"};
    EmulatedPrinter m_printer;
    GdiplusForTest m_gdiplus;
    std::unique_ptr<CMainDlg> m_window;
};
