// "SettingUIConf": the bytes written for a table of cases against the expected files beside the
// tests, how records are read back, files that are not what they should be, and saves of several
// windows over the one store.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "PathHelper.h"
#include "SettingDlg/SettingDlg.h"
#include "Settings/SettingUIConf.h"
#include "Settings/SettingsStore.h"
#include "TextEncoding.h"

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string ExpectedFile(const std::string& name)
{
    const char* source = getenv("OMBI_SOURCE_DIR");
    return ReadBytes(std::string(source ? source : "") + "/tests/settings/expected/" + name);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string DoubleBackslashes(const std::string& text)
{
    std::string doubled;
    for (char c : text) {
        doubled += c;
        if (c == '\\')
            doubled += c;
    }
    return doubled;
}

// A settings file of its own for each test, in the test program's folder.
class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = GetModuleDir() + "SettingUIConf-" + info->name();
        DeleteFileA(path_.c_str());
        RemoveDirectoryA((path_ + ".writing").c_str());
    }
    void TearDown() override
    {
        DeleteFileA(path_.c_str());
        RemoveDirectoryA((path_ + ".writing").c_str());
    }

    SettingValues Values(const std::string& folder, int clean, const wchar_t* limit, int ignore, long long time)
    {
        SettingValues values;
        values.backupFolder = folder;
        values.cleanFlag = clean;
        values.sizeLimit = limit;
        values.ignoreFlag = ignore;
        values.ignoreTime = time;
        return values;
    }

    std::string path_;
};

}  // namespace

TEST_F(SettingsFileTest, WritesTheExpectedBytes)
{
    struct Record {
        std::string account;
        SettingValues values;
    };
    struct Case {
        const char* file;
        std::vector<Record> saves;
    };
    const Case cases[] = {
        {"two_accounts.conf",
         {{"b", Values("D:\\B", 0, L"500", 1, 1700000000)}, {"a", Values("D:\\A", 1, L"1024", 0, 0)}}},
        {"chinese_folder.conf",
         {{WideToAnsi(L"王老师", 936), Values(WideToAnsi(L"D:\\阅卷备份\\扫描", 936), 1, L"2048", 0, 0)}}},
        {"escapes.conf", {{"o\"neil\tx", Values("C:\\\"quoted\"\\dir\\", 1, L"1024", 1, 4102444800LL)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DeleteFileA(path_.c_str());
        CSettingsStore store(path_);
        for (Record record : c.saves)
            ASSERT_TRUE(store.Save(record.account, &record.values, CSettingsStore::kAllFields));
        EXPECT_EQ(ExpectedFile(c.file), ReadBytes(path_));
    }

    // First run: closing the settings window of an account without a record writes the defaults.
    DeleteFileA(path_.c_str());
    CSettingsStore store(path_);
    CSettingDlg settings(&store);
    settings.SetAccount("teacher");
    settings.LoadSettings();
    EXPECT_FALSE(settings.IsRecordPresent());
    settings.SaveSettings();
    const std::string expected = Replace(ExpectedFile("defaults.conf"), "@TEMP@", DoubleBackslashes(GetTempDir()));
    EXPECT_EQ(expected, ReadBytes(path_));
    // An empty array is what no records make.
    EXPECT_EQ("\r\n[\r\n]\r\n", FormatSettingUIConf(SettingRecords()));
}

TEST_F(SettingsFileTest, ReadsRecordsAsTheyWereWritten)
{
    struct Case {
        const char* packed;
        std::string folder;
        int clean;
        const wchar_t* limit;
        int ignore;
        long long time;
    };
    const std::string start = "C:\\Start";
    const Case cases[] = {
        {"D:\\Scans|0|500|1|86400", "D:\\Scans", 0, L"500", 1, 86400},
        // Only the fields present change.
        {"D:\\Scans|1", "D:\\Scans", 1, L"7", 1, 99},
        {"", start, 0, L"7", 1, 99},
        // A number field that starts with no number reads 0; a limit is kept as text.
        {"D:\\Scans|x|abc|y|z", "D:\\Scans", 0, L"abc", 0, 0},
        {"D:\\Scans| 12|0012|3x|-5", "D:\\Scans", 12, L"0012", 3, -5},
        // After January 2038; fields after the fifth are ignored.
        {"D:\\Scans|1|1024|1|4102444800|extra|more", "D:\\Scans", 1, L"1024", 1, 4102444800LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        SettingValues values = Values(start, 0, L"7", 1, 99);
        UnpackSettingValues(c.packed, &values);
        EXPECT_EQ(c.folder, values.backupFolder);
        EXPECT_EQ(c.clean, values.cleanFlag);
        EXPECT_EQ(c.limit, values.sizeLimit);
        EXPECT_EQ(c.ignore, values.ignoreFlag);
        EXPECT_EQ(c.time, values.ignoreTime);
    }
    SettingValues values = Values("D:\\Scans", 0, L"500", 1, 4102444800LL);
    EXPECT_EQ("D:\\Scans|0|500|1|4102444800", PackSettingValues(values));
}

TEST_F(SettingsFileTest, TheFirstRecordWinsAndAHeldRecordIsNotReplaced)
{
    WriteBytes(path_, "[{\"OmbiId\":\"t\",\"ScannerTmpFolder\":\"D:\\\\First|0\"},"
                      " {\"OmbiId\":\"t\",\"ScannerTmpFolder\":\"D:\\\\Second|1\"}]");
    CSettingsStore store(path_);
    SettingValues values = CSettingsStore::Defaults();
    ASSERT_TRUE(store.Load("t", &values));
    EXPECT_EQ("D:\\First", values.backupFolder);
    EXPECT_EQ(0, values.cleanFlag);

    // Another program changing the file meanwhile does not replace what the store holds; a new
    // account in it is taken.
    WriteBytes(path_, "[{\"OmbiId\":\"t\",\"ScannerTmpFolder\":\"D:\\\\Changed|1\"},"
                      " {\"OmbiId\":\"u\",\"ScannerTmpFolder\":\"D:\\\\U|1\"}]");
    values = CSettingsStore::Defaults();
    ASSERT_TRUE(store.Load("t", &values));
    EXPECT_EQ("D:\\First", values.backupFolder);
    ASSERT_TRUE(store.Load("u", &values));
    EXPECT_EQ("D:\\U", values.backupFolder);
    // An account without a record keeps the values it had.
    values.backupFolder = "kept";
    EXPECT_FALSE(store.Load("nobody", &values));
    EXPECT_EQ("kept", values.backupFolder);
}

TEST_F(SettingsFileTest, MalformedFilesAreSkippedWithoutHarm)
{
    const std::string good = "{\"OmbiId\":\"ok\",\"ScannerTmpFolder\":\"D:\\\\Ok|0\"}";
    struct Case {
        const char* what;
        std::string text;
        bool okFound;
    };
    const Case cases[] = {
        {"empty file", "", false},
        {"not JSON", "this is no settings file", false},
        {"cut short", "[" + good + ", {\"OmbiId\":", false},
        {"top level object", good, false},
        {"top level null", "null", false},
        {"top level string", "\"D:\\\\Ok|0\"", false},
        {"elements of every kind",
         "[1, \"text\", null, [], true, {\"OmbiId\": 5, \"ScannerTmpFolder\": \"D:\\\\Number|0\"},"
         " {\"OmbiId\": \"ok\"}, {\"ScannerTmpFolder\": \"D:\\\\NoId|0\"},"
         " {\"OmbiId\": \"ok\", \"ScannerTmpFolder\": null}, {\"OmbiId\": \"ok\", \"ScannerTmpFolder\": 7},"
         " {\"OmbiId\": \"ok\", \"ScannerTmpFolder\": {\"a\": 1}}, " + good + "]",
         true},
        {"nested beyond the reader's depth", std::string(100000, '[') + std::string(100000, ']'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path_, c.text);
        CSettingsStore store(path_);
        SettingValues values = CSettingsStore::Defaults();
        const std::string defaultFolder = values.backupFolder;
        EXPECT_EQ(c.okFound, store.Load("ok", &values));
        EXPECT_EQ(c.okFound ? "D:\\Ok" : defaultFolder, values.backupFolder);
        EXPECT_FALSE(store.Load("5", &values));
        // Saving over a malformed file writes a well-formed one.
        values.backupFolder = "D:\\New";
        ASSERT_TRUE(store.Save("new", &values, CSettingsStore::kAllFields));
        SettingRecords records;
        ASSERT_TRUE(ParseSettingUIConf(ReadBytes(path_), &records));
        EXPECT_EQ(c.okFound ? "D:\\New|0|1024|0|0" : "D:\\New|1|1024|0|0", records["new"]);
        EXPECT_EQ(c.okFound ? 2u : 1u, records.size());
    }
}

TEST_F(SettingsFileTest, ASaveOfOneWindowDoesNotUndoAnothersDismissal)
{
    CSettingsStore store(path_);
    // The operation window's settings, loaded when it opened.
    CSettingDlg settingsWindow(&store);
    settingsWindow.SetAccount("teacher");
    settingsWindow.LoadSettings();
    // The reminder's settings dismiss the reminder meanwhile.
    CSettingDlg reminder(&store);
    reminder.SetAccount("teacher");
    reminder.SetIgnored(1700000000);
    // Then the teacher closes the settings window with a new limit.
    settingsWindow.SetSizeLimit(L"500");
    settingsWindow.SaveSettings();

    CSettingsStore reread(path_);
    SettingValues values;
    ASSERT_TRUE(reread.Load("teacher", &values));
    EXPECT_EQ(1, values.ignoreFlag);
    EXPECT_EQ(1700000000, values.ignoreTime);
    EXPECT_EQ(L"500", values.sizeLimit);
    // Both windows see the saved record.
    EXPECT_EQ(1, settingsWindow.GetSettingValues().ignoreFlag);
    std::wstring limit;
    int clean = 0, ignore = 0;
    long long time = 0;
    reminder.LoadSettings();
    reminder.GetValues(&limit, &clean, &ignore, &time);
    EXPECT_EQ(L"500", limit);

    // "清理" ends the dismissal for every window.
    reminder.ClearIgnored();
    settingsWindow.LoadSettings();
    EXPECT_EQ(0, settingsWindow.GetSettingValues().ignoreFlag);
    EXPECT_EQ(0, settingsWindow.GetSettingValues().ignoreTime);
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenKeepsThePreviousOneWhole)
{
    CSettingsStore store(path_);
    SettingValues values = Values("D:\\Before", 1, L"1024", 0, 0);
    ASSERT_TRUE(store.Save("teacher", &values, CSettingsStore::kAllFields));
    const std::string before = ReadBytes(path_);
    // The temporary file cannot be made.
    ASSERT_TRUE(CreateDirectoryA((path_ + ".writing").c_str(), nullptr));
    values.backupFolder = "D:\\After";
    EXPECT_FALSE(store.Save("teacher", &values, CSettingsStore::kBackupFolder));
    EXPECT_EQ(before, ReadBytes(path_));
    // The store still holds the new value, and writes it once it can.
    SettingValues held;
    ASSERT_TRUE(store.Load("teacher", &held));
    EXPECT_EQ("D:\\After", held.backupFolder);
    RemoveDirectoryA((path_ + ".writing").c_str());
    EXPECT_TRUE(store.Save("teacher", &held, 0));
    EXPECT_NE(std::string::npos, ReadBytes(path_).find("D:\\\\After"));
}
