/*
 * Starts a second copy of this test program with a switch and its standard output redirected into
 * a pipe. That copy reports the id of its page process through ServeAsPageProcessParent and then
 * sleeps until it is killed. Parent opens the reported process and owns every handle.
 * PageProcessEndsWithItsParent checks that the page process lives for 500 ms beside its parent,
 * kills the parent, and expects the page process to end within 10 s.
 */
#include "PageProcessParent.h"

#include <cstdlib>

namespace {

// The started parent and the page process it reported.
class Parent {
public:
    explicit Parent(const std::string& parentSwitch)
    {
        // The pipe is created inheritable so the started copy receives the write end as its
        // standard output; the read end is then made non-inheritable so that only this process
        // holds it.
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --" + std::wstring(parentSwitch.begin(), parentSwitch.end());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        const BOOL started =
            CreateProcessW(self, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_parent);
        // The test's copy of the write end must be closed here, or ReadFile would never see the
        // pipe end when the started copy exits without writing.
        CloseHandle(writeEnd);
        // One read is taken, with one byte of the zeroed buffer kept as terminator; strtoul stops
        // at the first non-digit. An unparsable reply gives id 0, and OpenProcess then yields no
        // child handle.
        char buffer[32] = {};
        DWORD got = 0;
        // Nothing to read when the parent ends without a page process: its end closes the pipe.
        if (started && ReadFile(readEnd, buffer, sizeof buffer - 1, &got, nullptr) && got > 0)
            m_child = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(strtoul(buffer, nullptr, 10)));
        CloseHandle(readEnd);
    }
    ~Parent()
    {
        Kill();
        if (m_child)
            CloseHandle(m_child);
        if (m_parent.hThread)
            CloseHandle(m_parent.hThread);
        if (m_parent.hProcess)
            CloseHandle(m_parent.hProcess);
    }
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    HANDLE Child() const { return m_child; }
    // Terminates the started copy with exit code 1 and waits up to 10 s for it to end; it does
    // nothing if the process never started.
    void Kill()
    {
        if (!m_parent.hProcess)
            return;
        TerminateProcess(m_parent.hProcess, 1);
        WaitForSingleObject(m_parent.hProcess, 10000);
    }

private:
    PROCESS_INFORMATION m_parent = {};
    HANDLE m_child = nullptr;
};

}  // namespace

::testing::AssertionResult PageProcessEndsWithItsParent(const std::string& parentSwitch)
{
    Parent parent(parentSwitch);
    if (!parent.Child())
        return ::testing::AssertionFailure() << "the parent did not start a page process";
    if (WaitForSingleObject(parent.Child(), 500) != WAIT_TIMEOUT)
        return ::testing::AssertionFailure() << "the page process did not stay alive beside its parent";
    parent.Kill();
    if (WaitForSingleObject(parent.Child(), 10000) != WAIT_OBJECT_0)
        return ::testing::AssertionFailure() << "the page process outlived its parent";
    return ::testing::AssertionSuccess();
}

// Writes the id as decimal text with no terminator; the reader relies on its zeroed buffer. The
// endless sleep means only Kill ends this process.
void ServeAsPageProcessParent(DWORD pageProcessId)
{
    const std::string id = std::to_string(pageProcessId);
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), id.c_str(), static_cast<DWORD>(id.size()), &put, nullptr);
    for (;;)
        Sleep(INFINITE);
}
