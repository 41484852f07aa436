// The clean-up of the label client's dated log folders.
#include <gtest/gtest.h>

#include <time.h>

#include <string>

#include "TessvaneLog.h"
#include "TestFiles.h"

namespace {

// Noon of the 16th of October 2021, local time: seven days earlier is the 9th.
time_t SixteenthOfOctober2021()
{
    struct tm local = {};
    local.tm_year = 2021 - 1900;
    local.tm_mon = 9;
    local.tm_mday = 16;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return mktime(&local);
}

class ExpiredLogsTest : public ::testing::Test {
protected:
    void SetUp() override { m_logs = MakeTempFolder(L"logs"); }
    void TearDown() override { RemoveFolder(m_logs); }

    void Folder(const std::wstring& name) { CreateDirectoryW((m_logs + name).c_str(), nullptr); }
    void File(const std::wstring& path) { WriteFileBytes(m_logs + path, "log line\r\n"); }
    bool Exists(const std::wstring& path) const { return GetFileAttributesW((m_logs + path).c_str()) != INVALID_FILE_ATTRIBUTES; }

    std::wstring m_logs;
};

TEST_F(ExpiredLogsTest, EmptiesAndRemovesOnlyDateFoldersOfAWeekAgoOrOlder)
{
    struct {
        const wchar_t* folder;
        bool logFilesGo;
        bool folderGoes;
    } const cases[] = {
        {L"20211009", true, true},     // exactly seven days ago
        {L"20200101", true, true},
        {L"20211010", false, false},   // six days ago
        {L"020211009", false, false},  // a leading zero
        {L"2021x", false, false},
        {L"0", false, false},
        {L"99999999999", false, false},
    };
    for (const auto& c : cases) {
        Folder(c.folder);
        File(std::wstring(c.folder) + L"\\XLog_Tessvaning100_5.log");
        File(std::wstring(c.folder) + L"\\XLog_Tessvaning200_6.log");
    }
    // A folder with other files keeps them and stays; one with no log file is left alone.
    Folder(L"20211001");
    File(L"20211001\\XLog_Tessvaning1_1.log");
    File(L"20211001\\notes.txt");
    Folder(L"20211002");
    File(L"20211002\\XLog_1_1.log");
    // Log files outside dated folders are not the clean-up's.
    File(L"XLog_Tessvaning9_9.log");

    EXPECT_EQ(0, DeleteExpiredLogs(m_logs.c_str(), SixteenthOfOctober2021()));

    for (const auto& c : cases) {
        const std::wstring folder(c.folder);
        EXPECT_EQ(!c.folderGoes, Exists(folder)) << folder;
        EXPECT_EQ(!c.logFilesGo, Exists(folder + L"\\XLog_Tessvaning100_5.log")) << folder;
        EXPECT_EQ(!c.logFilesGo, Exists(folder + L"\\XLog_Tessvaning200_6.log")) << folder;
    }
    EXPECT_FALSE(Exists(L"20211001\\XLog_Tessvaning1_1.log"));
    EXPECT_TRUE(Exists(L"20211001\\notes.txt"));
    EXPECT_TRUE(Exists(L"20211002\\XLog_1_1.log"));
    EXPECT_TRUE(Exists(L"XLog_Tessvaning9_9.log"));
}

TEST_F(ExpiredLogsTest, AnswersForAMissingOrEmptyFolder)
{
    EXPECT_EQ(E_INVALIDARG, DeleteExpiredLogs(nullptr, SixteenthOfOctober2021()));
    EXPECT_EQ(E_FAIL, DeleteExpiredLogs((m_logs + L"missing\\").c_str(), SixteenthOfOctober2021()));
    EXPECT_EQ(0, DeleteExpiredLogs(m_logs.c_str(), SixteenthOfOctober2021()));
}

}  // namespace
