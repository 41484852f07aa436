// Linked into every test program that ctest runs. The program keeps a record of its run, one line
// at a time, in the file that OMBI_RUN_RECORD names (tools/wine/winerun.sh gives one):
//   "began"            from the program's first constructor, once its own code runs;
//   "in <Suite.Test>"  as each test starts;
//   "passed"/"failed"  when its tests have run, before the program starts to exit.
// From it the runner tells a program that never reached its own first line (held up in Wine's start
// or the emulator) from one that stopped in a test or on its way out. It also tells Wine's server
// killing a program on its way out after a clean run (a process whose last thread has ended and
// that is still there a moment later, which a loaded machine can catch) from a failure. Each line
// is appended and the file closed at once, so the record stands however the program ends.
// Programs this one starts, copies of itself among them, do not write to it.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

class RunRecord {
public:
    RunRecord()
    {
        wchar_t path[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(kVariable, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return;
        m_path = path;
        SetEnvironmentVariableW(kVariable, nullptr);
        Append("began");
    }

    void Append(const std::string& line) const
    {
        if (m_path.empty())
            return;
        const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(m_path.c_str(), L"ab"), &fclose);
        if (file)
            fputs((line + "\n").c_str(), file.get());
    }

private:
    static constexpr const wchar_t* kVariable = L"OMBI_RUN_RECORD";
    std::wstring m_path;
};

// Before every other constructor of the program's own.
__attribute__((init_priority(101))) const RunRecord record;

class RunRecordListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        record.Append(std::string("in ") + test.test_suite_name() + "." + test.name());
    }

    void OnTestProgramEnd(const testing::UnitTest& unitTest) override
    {
        record.Append(unitTest.Passed() ? "passed" : "failed");
    }
};

// gtest owns the listener once appended.
const bool registered = (testing::UnitTest::GetInstance()->listeners().Append(new RunRecordListener), true);

}  // namespace
