// The at-exit manager runs its callbacks last-registered first.
#include <gtest/gtest.h>

#include <string>

#include "base/at_exit_manager.h"

namespace {

// Callback output is collected here in run order.
std::string g_order;

void Note(void* param)
{
    g_order += static_cast<const char*>(param);
}

void NoteAndRegisterAnother(void* param)
{
    Note(param);
    // Registers while the manager is running its callbacks. The expected order puts "late " right
    // after "2 ", ahead of the earlier "1 ".
    base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("late "));
}

}  // namespace

TEST(AtExitManager, RunsCallbacksInReverseOrderIncludingOnesAddedWhileRunning)
{
    g_order.clear();
    // No manager exists yet, so registration is refused and "none " never runs.
    EXPECT_FALSE(base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("none ")))
        << "without a manager nothing is kept";
    {
        base::AtExitManager manager;
        EXPECT_TRUE(base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("1 ")));
        EXPECT_TRUE(base::AtExitManager::RegisterCallback(&NoteAndRegisterAnother, const_cast<char*>("2 ")));
        EXPECT_TRUE(base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("3 ")));
        EXPECT_EQ("", g_order);
    }
    // Destroying the manager ran the callbacks newest first.
    EXPECT_EQ("3 2 late 1 ", g_order);
}

TEST(AtExitManager, AnInnerManagerShadowsTheOuterOne)
{
    g_order.clear();
    {
        base::AtExitManager outer;
        base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("outer "));
        {
            base::AtExitManager inner;
            base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("inner "));
        }
        // Only the innermost manager receives registrations, and destroying it runs only its own
        // callbacks.
        EXPECT_EQ("inner ", g_order);
        // Runs the outer manager's callbacks at once. Later registrations still go to that manager
        // and run when it is destroyed.
        base::AtExitManager::ProcessCallbacksNow();
        EXPECT_EQ("inner outer ", g_order);
        base::AtExitManager::RegisterCallback(&Note, const_cast<char*>("again "));
    }
    EXPECT_EQ("inner outer again ", g_order);
}
