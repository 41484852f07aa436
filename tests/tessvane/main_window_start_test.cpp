// A main window that cannot be made ends the run at once, instead of leaving the window kit's
// loop running without a window (a process nobody sees or can end).
#include <gtest/gtest.h>

#include "FrameworkImp.h"
#include "InitCef.h"
#include "UIAdapter.h"

namespace {

TEST(MainWindowStartTest, AMainWindowThatCannotBeMadeEndsTheRun)
{
    // This program carries no layouts: the kit starts, the main window's layout is not there.
    ASSERT_EQ(S_OK, CUIAdapter::GetInstance()->Init());
    EXPECT_EQ(-1, CFrameworkImp::GetInstance()->RunMainDialog());
    ShutdownCef();
    CUIAdapter::GetInstance()->Uninit();
}

}  // namespace
