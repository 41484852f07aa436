// Linked into every test program that ctest runs: when all of the program's tests passed, it says
// so in the file that OMBI_PASSED_RECORD names before it starts to exit. Wine's server kills a
// process whose last thread has ended and that is still there a moment later; on a loaded machine
// that can catch a program on its way out after a clean run, and tools/wine/winerun.sh then reads
// this record instead of the killed program's status.
#include <windows.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace {

class PassedRecord : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unitTest) override
    {
        wchar_t path[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(L"OMBI_PASSED_RECORD", path, MAX_PATH);
        if (!unitTest.Passed() || length == 0 || length >= MAX_PATH)
            return;
        const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path, L"wb"), &fclose);
        if (file)
            fputs("passed\n", file.get());
    }
};

// gtest owns the listener once appended.
const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new PassedRecord), true);

}  // namespace
