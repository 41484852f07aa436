// The framework's start in this process: the printer library from the program's folder, bound, and
// the hidden window with its start message; and its end: the printer library freed and the browser
// library shut down.
#include <gtest/gtest.h>

#include <windows.h>

#include <cef/CefTask.h>

#include "FrameworkImp.h"
#include "QRCodePrintController.h"
#include "TestFiles.h"

namespace {

TEST(FrameworkTest, BindsThePrinterLibraryOfTheProgramFolderAndAnswersTheStartMessage)
{
    CFrameworkImp* framework = CFrameworkImp::GetInstance();
    ASSERT_EQ(S_OK, framework->Init(nullptr));
    HMODULE library = framework->GetPrinterLibrary();
    ASSERT_NE(nullptr, library);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(library, path, MAX_PATH);
    EXPECT_EQ(0, _wcsicmp((ProgramFolder() + L"WINPPLB.DLL").c_str(), path));
    for (int i = 0; i < 69; ++i)
        EXPECT_NE(nullptr, CQRCodePrintController::GetInstance()->BoundFunction(i)) << i;

    HWND hidden = framework->GetHiddenWindow();
    ASSERT_TRUE(IsWindow(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(1, SendMessageW(hidden, CFrameworkImp::kStartedMessage, 0, 0));
    // With no exit event the timer ends nothing.
    EXPECT_EQ(0, SendMessageW(hidden, WM_TIMER, CFrameworkImp::kExitPollTimerId, 0));
    EXPECT_TRUE(IsWindow(hidden));

    EXPECT_TRUE(CefCurrentlyOn(TID_UI)) << "the browser library runs";
    EXPECT_EQ(S_OK, framework->Uninit());
    EXPECT_EQ(nullptr, framework->GetPrinterLibrary());
    EXPECT_FALSE(CefCurrentlyOn(TID_UI)) << "the browser library is shut down";
}

}  // namespace
