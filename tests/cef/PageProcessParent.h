// A parent of its own for the tests of a page process outliving its parent: the test program
// started again with a switch, which starts a page process, reports its id and waits to be killed.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

// Starts this program with "--<parentSwitch>"; succeeds when the page process it reports lives
// beside it and ends once the parent is killed.
::testing::AssertionResult PageProcessEndsWithItsParent(const std::string& parentSwitch);

// In the program started so: reports the page process's id to the test and never returns.
[[noreturn]] void ServeAsPageProcessParent(DWORD pageProcessId);
