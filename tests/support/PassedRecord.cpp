// Linked into every test program that ctest runs: when all of the program's tests passed, it says
// so in the file that OMBI_PASSED_RECORD names before it starts to exit. Wine's server kills a
// process whose last thread has ended and that is still there a moment later; on a loaded machine
// that can catch a program on its way out after a clean run, and tools/wine/winerun.sh then reads
// this record instead of the killed program's status.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class PassedRecord : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unitTest) override
    {
        wchar_t path[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(L"OMBI_PASSED_RECORD", path, MAX_PATH);
        if (!unitTest.Passed() || length == 0 || length >= MAX_PATH)
            return;
        FileHandle file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE)
            return;
        static const char kPassed[] = "passed\n";
        DWORD written = 0;
        WriteFile(file.Get(), kPassed, sizeof kPassed - 1, &written, nullptr);
    }
};

// gtest owns the listener once appended.
const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new PassedRecord), true);

}  // namespace
