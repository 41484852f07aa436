// The update downloader: the description's version and name, the setup program with its
// progress, failures, and the rule of one operation at a time; against the simulator's file
// server, plus the description parser and the percentage on their own.
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "CallbackCenter.h"
#include "LoopPump.h"
#include "PlatformCallsSupport.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// Each test gets its own temporary data folder. setupPath is where the downloaded setup program is
// expected to land under it.
class UpdateTest : public PlatformTest {
protected:
    void SetUp() override
    {
        // The client is created by the base SetUp, so it must run before SetDataPath, which is
        // given the folder as an ANSI string.
        PlatformTest::SetUp();
        dataFolder = MakeTempFolder(L"update");
        ASSERT_EQ(S_OK, client->SetDataPath(Ansi(dataFolder).c_str()));
        setupPath = dataFolder + L"\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe";
    }
    void TearDown() override
    {
        // The base teardown runs first, so the client is finished before its data folder is
        // removed.
        PlatformTest::TearDown();
        RemoveFolder(dataFolder);
    }

    // SetData posts descriptions and file sizes to the simulator's /data endpoint. SetKnobs arms
    // the simulator's faults.
    void SetData(const char* json) { Simulator().Control("POST", "/data", ParseJson(json)); }
    void SetKnobs(const char* json) { Simulator().SetKnobs(ParseJson(json)); }

    // Waits up to 60 s for the event that ends the download, then 100 ms more to catch any
    // stragglers, and returns every event kept so far.
    std::vector<SinkEvent> Download()
    {
        EXPECT_EQ(S_OK, client->DownloadUpdate());
        EXPECT_TRUE(sink.WaitForEnd("download", 60000));
        Sleep(100);
        return sink.Events();
    }

    std::wstring dataFolder;
    std::wstring setupPath;
};

TEST_F(UpdateTest, CheckReportsTheDescriptionsNumberAndName)
{
    const struct {
        const char* data;
        int version;
        const wchar_t* name;
    } cases[] = {
        {"{\"update\":{\"version\":\"1.8.9.0\"}}", 1890, L"1.8.9.0"},
        {"{\"update\":{\"version\":\"1.8.8.0\",\"name\":\"秋季版 & 修订\"}}", 1880, L"秋季版 & 修订"},
        {"{\"update\":{\"version\":\"2.0.0.0\",\"number\":2001}}", 2001, L"2.0.0.0"},
    };
    // Each round clears the sink and loads new data. The check must report state 0 and call back
    // from a worker thread.
    for (const auto& c : cases) {
        sink.Clear();
        SetData(c.data);
        ASSERT_EQ(S_OK, client->CheckUpdate());
        ASSERT_TRUE(sink.WaitForEnd("check"));
        const auto events = sink.Events();
        ASSERT_EQ(1u, events.size()) << c.data;
        EXPECT_EQ(0, events[0].state) << c.data;
        EXPECT_EQ(c.version, events[0].value) << c.data;
        EXPECT_EQ(c.name, events[0].text) << c.data;
        EXPECT_NE(GetCurrentThreadId(), events[0].threadId);
    }
}

// A description answered with 404 counts as no update, not as a failure: state 0, version 0 and an
// empty name in a single event.
TEST_F(UpdateTest, AMissingDescriptionMeansNoUpdate)
{
    SetKnobs("{\"files\":{\"status\":404}}");
    ASSERT_EQ(S_OK, client->CheckUpdate());
    ASSERT_TRUE(sink.WaitForEnd("check"));
    const auto events = sink.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0].state);
    EXPECT_EQ(0, events[0].value);
    EXPECT_EQ(L"", events[0].text);
}

// Every event before the last must be state 0, never decrease and stay at or below 99. The value
// 28 must appear: the percent table gives 28 for 118784 of 409600 bytes, which is after 29 pieces.
// Only the final event reports 100.
TEST_F(UpdateTest, SetupDownloadRisesTo100WithTheFileComplete)
{
    // 100 pieces of 4096 bytes.
    SetData("{\"setup\":{\"size\":409600}}");
    const auto events = Download();
    ASSERT_GE(events.size(), 2u);
    int last = -1;
    bool saw28 = false;
    // Stops one short of the end, because the last event is checked on its own below.
    for (size_t index = 0; index + 1 < events.size(); ++index) {
        EXPECT_EQ(0, events[index].state);
        EXPECT_GE(events[index].value, last);
        EXPECT_LE(events[index].value, 99);
        EXPECT_EQ(setupPath, events[index].text);
        saw28 = saw28 || events[index].value == 28;
        last = events[index].value;
    }
    EXPECT_TRUE(saw28);
    EXPECT_EQ(99, last);
    EXPECT_EQ(0, events.back().state);
    EXPECT_EQ(100, events.back().value);
    EXPECT_EQ(setupPath, events.back().text);
    // Besides the 100 %, the whole file must be on disk at the reported path.
    EXPECT_EQ(409600u, ReadFileBytes(setupPath).size());
}

// The body of only the setup program is cut after 100000 of 409600 bytes. The final event must be
// state 7, and the partial file must be gone.
TEST_F(UpdateTest, ACutDownloadIsAFailureAndLeavesNoFile)
{
    SetData("{\"setup\":{\"size\":409600}}");
    SetKnobs("{\"files\":{\"cut_body_after\":100000,\"only_path\":\"OmbiMarking_Setup.exe\"}}");
    const auto events = Download();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(7, events.back().state);
    EXPECT_FALSE(FileExists(setupPath));
}

// A server that sends without end is cut off at the file's bound (64 KiB for the description; the
// setup program's is lowered to 4 MiB by the settings): the operation fails at once and nothing is
// left in the work folder.
TEST_F(UpdateTest, EndlessFilesAreStoppedAsFailuresAndLeaveNothing)
{
    const struct {
        const char* knobs;
        bool check;  // the description's check, else the setup program's download
    } cases[] = {
        {"{\"files\":{\"endless_body\":true,\"slow_body\":0.01,\"only_path\":\"OmbiMarking-update.xml\"}}", true},
        {"{\"files\":{\"endless_body\":true,\"only_path\":\"OmbiMarking_Setup.exe\"}}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knobs);
        sink.Clear();
        // Reset clears the previous round's knobs before the new ones are set.
        Simulator().Reset();
        SetKnobs(c.knobs);
        const DWORD start = GetTickCount();
        ASSERT_EQ(S_OK, c.check ? client->CheckUpdate() : client->DownloadUpdate());
        ASSERT_TRUE(sink.WaitForEnd(c.check ? "check" : "download", 60000));
        // The operation must end well before the 60 s wait, within 15 s scaled by TimeScale. This
        // shows it was the size bound that stopped it, not the wait.
        EXPECT_LT(GetTickCount() - start, 15000u * TimeScale());
        Sleep(100);
        const auto events = sink.Events();
        ASSERT_FALSE(events.empty());
        // A failed check reads like no update (one event, state 0, value 0). A failed download
        // ends in state 7.
        if (c.check) {
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(0, events[0].state);
            EXPECT_EQ(0, events[0].value);
        } else {
            EXPECT_EQ(7, events.back().state);
        }
        EXPECT_EQ(std::vector<std::wstring>(), FilesIn(dataFolder + L"\\OmbiMarkingUpgrade\\"));
    }
}

// A zero-byte setup program is treated as a failed download, ending in state 7.
TEST_F(UpdateTest, AnEmptySetupProgramIsAFailure)
{
    SetData("{\"setup\":{\"size\":0}}");
    const auto events = Download();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(7, events.back().state);
}

// The setup download is slowed so that it is still running when CheckUpdate is called. The events
// are read at once, with no wait, so the refused check must have been answered with value 0 on the
// test thread before CheckUpdate returned.
TEST_F(UpdateTest, AnOperationWhileOneRunsIsAnsweredAtOnce)
{
    SetData("{\"setup\":{\"size\":40960}}");
    SetKnobs("{\"files\":{\"slow_body\":0.2,\"only_path\":\"OmbiMarking_Setup.exe\"}}");
    ASSERT_EQ(S_OK, client->DownloadUpdate());
    ASSERT_EQ(S_OK, client->CheckUpdate());
    {
        const auto events = sink.Events();
        ASSERT_FALSE(events.empty());
        bool refused = false;
        for (const SinkEvent& event : events)
            refused = refused || (event.kind == "check" && event.value == 0 && event.threadId == GetCurrentThreadId());
        EXPECT_TRUE(refused) << "the check must be answered on the calling thread";
    }
    // The running download goes on undisturbed.
    ASSERT_TRUE(sink.WaitForEnd("download", 60000));
    Sleep(100);
    const auto events = sink.Events();
    // After the refused check, the download still ends with state 0 and 100, and the file is
    // complete.
    EXPECT_EQ(0, events.back().state);
    EXPECT_EQ(100, events.back().value);
    EXPECT_EQ(40960u, ReadFileBytes(setupPath).size());
}

// Release of the last reference must block until the slowed download ends. That is why the events
// read right after it must already include the final 100. The sink is then unregistered through
// CallbackCenter directly, because the client is gone.
TEST_F(UpdateTest, LettingTheObjectGoMidDownloadWaitsForTheDownloadsEnd)
{
    SetData("{\"setup\":{\"size\":16384}}");
    SetKnobs("{\"files\":{\"slow_body\":0.2,\"only_path\":\"OmbiMarking_Setup.exe\"}}");
    ASSERT_EQ(S_OK, client->DownloadUpdate());
    client.Release();
    // The download called back into a live object up to its end.
    const auto events = sink.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(100, events.back().value);
    EXPECT_EQ(S_OK, CallbackCenter::GetInstance()->UnregisterCallback(&sink));
}

// An old description and an old setup program are planted in the work folder. With the new
// description answered by 404, the check must report 0 rather than the planted 9999, and the old
// setup program must have been deleted.
TEST_F(UpdateTest, EachOperationDeletesTheFilesOfTheLastOne)
{
    const std::wstring folder = dataFolder + L"\\OmbiMarkingUpgrade\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    WriteFileBytes(folder + L"OmbiMarking-update.xml", "<OmbiMarking name=\"old\">9999</OmbiMarking>");
    WriteFileBytes(folder + L"OmbiMarking_Setup.exe", "old");
    SetKnobs("{\"files\":{\"status\":404}}");
    ASSERT_EQ(S_OK, client->CheckUpdate());
    ASSERT_TRUE(sink.WaitForEnd("check"));
    EXPECT_EQ(0, sink.Events()[0].value) << "an old description was read";
    EXPECT_FALSE(FileExists(folder + L"OmbiMarking_Setup.exe"));
}

// Percent truncates: 1 of 3 gives 33. It caps at 99 even when done equals total, so 100 comes only
// from the final event. A total of 0 gives 0 instead of dividing by zero.
TEST(UpdatePercent, TruncatesAndHoldsBelow100)
{
    const struct {
        LONGLONG done, total;
        int percent;
    } cases[] = {
        {0, 409600, 0}, {118784, 409600, 28}, {405504, 409600, 99}, {409600, 409600, 99},
        {1, 3, 33},     {500, 0, 0},          {7, 7, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.percent, COmbiUpdate::Percent(c.done, c.total)) << c.done << "/" << c.total;
}

// ParseResult reads the description from the work folder that PreparePaths set up. The cases show
// the following. An entity in the name is decoded. Spaces around the number are skipped. An empty
// number gives 0 but keeps the name. Leading digits count, so "12abc" gives 12. A wrong root
// element, an unclosed element, an oversized file and a missing file each give 0 and an empty
// name.
TEST(UpdateDescription, VersionAndNameFromTheFile)
{
    const std::wstring folder = MakeTempFolder(L"updatexml");
    // Prepared, the work folder stays held until the downloader goes.
    auto update = std::make_unique<COmbiUpdate>();
    ASSERT_TRUE(update->PreparePaths(Ansi(folder)));
    const std::wstring file = folder + L"\\OmbiMarkingUpgrade\\OmbiMarking-update.xml";
    // Well formed, but far larger than a description: not read.
    const std::string oversized = "<OmbiMarking name=\"" + std::string(70000, 'x') + "\">1890</OmbiMarking>";
    const struct {
        const char* xml;  // NULL: no file
        int version;
        const char* name;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<OmbiMarking name=\"1.8.9\">1890</OmbiMarking>", 1890, "1.8.9"},
        {"<OmbiMarking name=\"a &amp; b\"> 1890 </OmbiMarking>", 1890, "a & b"},
        {"<OmbiMarking name=\"x\"></OmbiMarking>", 0, "x"},
        {"<OmbiMarking>12abc</OmbiMarking>", 12, ""},
        {"<Other name=\"x\">1890</Other>", 0, ""},
        {"<OmbiMarking name=\"x\">1890", 0, ""},
        {oversized.c_str(), 0, ""},
        {nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        DeleteFileW(file.c_str());
        if (c.xml)
            WriteFileBytes(file, c.xml);
        // Presetting "stale" and -1 shows that ParseResult overwrites both outputs, even when it
        // fails.
        std::string name = "stale";
        int version = -1;
        update->ParseResult(name, version);
        // The failure message is cut to 80 characters, because the oversized case is 70000
        // characters long.
        const std::string shown = c.xml ? std::string(c.xml).substr(0, 80) : "(no file)";
        EXPECT_EQ(c.version, version) << shown;
        EXPECT_EQ(c.name, name) << shown;
    }
    // The downloader is released first, so that the folder it holds can be removed.
    update.reset();
    RemoveFolder(folder);
}

}  // namespace
