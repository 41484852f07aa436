// A parent of its own for the tests of a page process outliving its parent: the test program
// started again with a switch, which starts a page process, writes its id to its output and
// waits to be killed.
#pragma once

#include <windows.h>

#include <string>

class PageProcessParent {
public:
    // Starts this program with "--<parentSwitch>".
    explicit PageProcessParent(const std::string& parentSwitch);
    ~PageProcessParent();
    PageProcessParent(const PageProcessParent&) = delete;
    PageProcessParent& operator=(const PageProcessParent&) = delete;

    // The page process the parent started (SYNCHRONIZE access); null when it started none.
    HANDLE PageProcess() const { return m_child; }
    // Kills the parent and waits until it is gone.
    void Kill();

    // In the started program: reports the page process's id to the test and never returns.
    [[noreturn]] static void ServeAsParent(DWORD pageProcessId);

private:
    PROCESS_INFORMATION m_parent = {};
    HANDLE m_child = nullptr;
};
