/*
 * Provides the update tests with the fixture's setup-program paths, UI-loop pumping and window
 * screenshots. It also registers a global test environment that trusts the update authority
 * certificate from the same fixture folder.
 */
#include "UpdateTestSupport.h"

#include <wincrypt.h>

#include <stdlib.h>

#include <vector>

#include <gtest/gtest.h>

#include <base/message_loop.h>
#include <base/task.h>
#include <soui/SHostWnd.h>
#include <soui/SProbe.h>
#include <soui/SWindow.h>

#include "LoopPump.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TrustedRootCertificate.h"

const char kTestPublisher[] = "Ombi Test Publisher";

namespace {

const char kSetupsVariable[] = "UPDATE_SETUPS";

// The run's update authority, trusted in this prefix while the test program runs; the programs
// it starts in the same prefix trust it too.
::testing::Environment* const g_authority = ::testing::AddGlobalTestEnvironment(
    new TrustedRootCertificate([] { return SetupProgramPath("update-ca.pem"); }));

}  // namespace

std::string SetupProgramPath(const char* name)
{
    const char* folder = getenv(kSetupsVariable);
    EXPECT_NE(nullptr, folder) << kSetupsVariable << " names the fixture's folder of setup programs";
    // When UPDATE_SETUPS is unset, the expectation above has already failed, and the path falls
    // back to the current folder, e.g. "./signed.exe".
    return std::string(folder ? folder : ".") + "/" + name;
}

void Pump(DWORD milliseconds) { PumpLoop(milliseconds); }

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) { return PumpLoopUntil(done, timeoutMs, 50); }

void Screenshot(soui::SHostWnd* window, const std::wstring& name)
{
    const std::wstring folder = ProgramFolder() + L"screenshots";
    // The result is ignored, so an existing screenshots folder is fine.
    CreateDirectoryW(folder.c_str(), nullptr);
    // Lays out the root first so the PNG shows the window's current layout.
    window->GetRoot()->UpdateLayout();
    EXPECT_TRUE(soui::SProbe::RenderToPng(window, folder + L"\\" + name + L".png")) << "screenshot " << name.size();
}
