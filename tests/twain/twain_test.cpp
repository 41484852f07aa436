// The TWAIN scanner layer against the emulated data source manager (TWAIN_32.DLL beside the
// test program): definitions, error names, scan parameters, and whole scans through CTwainHelp,
// CTWAINWrapper_Scanner and the scan session on a thread of its own.
#include <windows.h>

#include <stddef.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <FreeImagePlus.h>
#include <gtest/gtest.h>
#include <QuarneBase/IDataStruct.h>
#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>
#include <base/thread.h>
#include <twain/TwainDefs.h>

#include "LoopPump.h"
#include "TestFiles.h"
#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "Twain/ScanParameters.h"
#include "Twain/TWAINWrapper_Scanner.h"
#include "Twain/TwainHelp.h"
#include "Twain/TwainScanSession.h"
#include "TwainTestSupport.h"

namespace {

const int kPageWidth = 620;
const int kPageHeight = 877;

// Records that hold a pointer-sized member grow by four bytes when pointers are 8 bytes wide, as
// the paired cases show: TW_CAPABILITY and TW_USERINTERFACE go from 8 to 12 and TW_EVENT from 6 to
// 10. All other sizes and offsets must match on both widths, so the definitions are expected to be
// packed.
TEST(TwainDefinitions, RecordsHaveTheTwainLayout)
{
    const bool wide = sizeof(void*) == 8;
    struct Expected {
        const char* name;
        size_t actual;
        size_t expected;
    } cases[] = {
        {"TW_IDENTITY", sizeof(TW_IDENTITY), 156},
        {"TW_IDENTITY.Manufacturer", offsetof(TW_IDENTITY, Manufacturer), 54},
        {"TW_VERSION", sizeof(TW_VERSION), 42},
        {"TW_ONEVALUE", sizeof(TW_ONEVALUE), 6},
        {"TW_ARRAY.ItemList", offsetof(TW_ARRAY, ItemList), 6},
        {"TW_CAPABILITY", sizeof(TW_CAPABILITY), wide ? 12u : 8u},
        {"TW_USERINTERFACE", sizeof(TW_USERINTERFACE), wide ? 12u : 8u},
        {"TW_EVENT", sizeof(TW_EVENT), wide ? 10u : 6u},
        {"TW_PENDINGXFERS", sizeof(TW_PENDINGXFERS), 6},
        {"TW_STATUS", sizeof(TW_STATUS), 4},
        {"TW_IMAGEINFO", sizeof(TW_IMAGEINFO), 42},
    };
    // Each mismatch is reported with the record or field name, so one run lists every layout that
    // differs, not only the first.
    for (const Expected& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(TwainErrorNames, EveryCodeHasItsNameAndAnUnlistedOneNone)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {10101, "ERR_TWAIN_GET_SUPPORTEDCAPS_FAIL"},
        {10115, "ERR_TWAIN_SET_CAP_AUTOFEED_FAIL"},
        {10202, "ERR_TWAIN_BUSY_FAIL"},
        {10204, "ERR_TWAIN_USER_CLICK_CANCLE"},
        {10301, "ERR_TWAIN_LOAD_LIBRARY_FAIL"},
        {10313, "ERR_TWAIN_GET_IMAGEINFO_FAIL"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetTwainErrorName(c.code), c.name) << c.code;

    // 10116 sits inside the numbered ranges but has no entry. The lookup must return an empty
    // string and raise exactly one assertion, which shows up as the assert-out counter rising by
    // one between the two reads.
    ULONG before = 0, after = 0;
    QuarneBase::GetAssertOutCount(&before);
    EXPECT_STREQ(GetTwainErrorName(10116), "");
    QuarneBase::GetAssertOutCount(&after);
    EXPECT_EQ(after, before + 1);
}

TEST(ScanParameterSettings, PaperColourAndResolution)
{
    // Only an exact "a4", in either case, maps to 1. Anything else maps to 11, including the empty
    // string and "a4 " with a trailing space, so no trimming is done.
    const struct {
        const wchar_t* text;
        int size;
    } papers[] = {{L"a4", 1}, {L"A4", 1}, {L"a3", 11}, {L"letter", 11}, {L"", 11}, {L"a4 ", 11}};
    for (const auto& p : papers)
        EXPECT_EQ(PaperSizeOfSetting(p.text), p.size) << WideToUtf8(p.text);

    // Only setting 1 selects gray. Both 2 and the unlisted 0 fall back to RGB.
    EXPECT_EQ(PixelTypeOfSetting(1), TWPT_GRAY);
    EXPECT_EQ(PixelTypeOfSetting(2), TWPT_RGB);
    EXPECT_EQ(PixelTypeOfSetting(0), TWPT_RGB);

    // Indexes 0 to 6 map to the listed table, and any index outside it, above or below, falls back
    // to 300 dpi.
    const int dpi[] = {100, 150, 200, 240, 300, 400, 600};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(DpiOfResolutionIndex(i), dpi[i]);
    EXPECT_EQ(DpiOfResolutionIndex(7), 300);
    EXPECT_EQ(DpiOfResolutionIndex(-1), 300);

    // With no settings source, the defaults are RGB, A3 paper and the resolution index whose table
    // entry is 200, which is index 2 in the table above.
    const ScanParameters defaults = ReadScanParameters(nullptr);
    EXPECT_EQ(defaults.pixelType, TWPT_RGB);
    EXPECT_EQ(defaults.paperSize, TWSS_A3);
    EXPECT_EQ(DpiOfResolutionIndex(defaults.resolutionIndex), 200);
}

// Fixture for whole scans. It creates a folder of source pages and a folder for saved scans,
// scripts the emulated source as a Canon model, and records what the helper reports through one
// observer that every test inspects afterwards.
class TwainScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both folders are removed in TearDown, so each test starts without pages or saved scans
        // left over from another test.
        m_pages = MakeTempFolder(L"twain_pages");
        m_scans = MakeTempFolder(L"twain_scans");
        m_script.Set(L"source", L"manufacturer", L"Canon Electronics Inc.");
        m_script.Set(L"source", L"product_name", L"DR-C240");
        m_script.Set(L"pages", L"folder", m_pages);
    }

    void TearDown() override
    {
        RemoveFolder(m_pages);
        RemoveFolder(m_scans);
    }

    // m_pageFiles keeps counting across calls, so a second call adds page_04.bmp after page_01 to
    // page_03 instead of overwriting them. The last argument numbers each page from 1.
    void AddPages(int count, int bits = 24)
    {
        for (int i = 0; i < count; ++i) {
            wchar_t name[32];
            swprintf(name, 32, L"page_%02d.bmp", m_pageFiles + 1);
            WriteScannedPage(m_pages + name, kPageWidth, kPageHeight, bits, m_pageFiles + 1);
            ++m_pageFiles;
        }
    }

    std::string ScanFolder() const { return WideToAnsi(m_scans); }

    // The steps of a scan start, then the message the thread's loop would feed in.
    bool StartScan(CTwainHelp& help)
    {
        // The steps run in this order and stop at the first failure, so a failed InitTwain or
        // SelectSource skips negotiation and transfer. NegotiateCapabilities gets default
        // ScanParameters, and the transfer targets the scan folder.
        bool accepted = true;
        if (!help.InitTwain(nullptr, &m_observer, &m_observer) || !help.SelectSource(&accepted))
            return false;
        return help.NegotiateCapabilities(ScanParameters()) && help.StartTransfer(ScanFolder(), false);
    }

    void FeedMessage(CTwainHelp& help)
    {
        // A zeroed WM_NULL message stands in for whatever the thread's loop would receive.
        // ProcessEvent must return 1. In these tests a single call drives every pending transfer,
        // so six pages are all saved after one feed.
        MSG message = {};
        message.message = WM_NULL;
        EXPECT_EQ(help.ProcessEvent(&message), 1);
    }

    // Records with end set mark the close of a scan and carry no path. Only the others name saved
    // files, in save order.
    std::vector<std::wstring> SavedPaths() const
    {
        std::vector<std::wstring> paths;
        for (const ImageSaveRecord& record : m_observer.records) {
            if (!record.end)
                paths.push_back(record.path);
        }
        return paths;
    }

    // Returns the first end record, or null when the scan never reported one. Callers check for
    // null before reading its code.
    const ImageSaveRecord* EndRecord() const
    {
        for (const ImageSaveRecord& record : m_observer.records) {
            if (record.end)
                return &record;
        }
        return nullptr;
    }

    int CountOf(int code) const
    {
        // Counts repeats of a code, so tests can tell one report of an error from several.
        return static_cast<int>(std::count(m_observer.errors.begin(), m_observer.errors.end(), code));
    }

    ScannerScript m_script;
    RecordingObserver m_observer;
    std::wstring m_pages;
    std::wstring m_scans;
    int m_pageFiles = 0;
};

TEST_F(TwainScanTest, TheManagerIsTheOneBesideTheProgram)
{
    // The module is found by the normal DLL search, so this only passes when the emulated manager
    // sits beside the test program.
    HMODULE library = LoadLibraryA("TWAIN_32.DLL");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(IsEmulatedTwainManager(library));
    // The manager's entry point must be reachable both by name and as ordinal 1, and both must be
    // the same function.
    EXPECT_NE(GetProcAddress(library, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "DSM_Entry")),
              reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(1))));
    FreeLibrary(library);
}

TEST_F(TwainScanTest, SixPagesBecomeSixJpegFilesOfTheSourceSize)
{
    AddPages(6);
    {
        CTwainHelp help;
        ASSERT_TRUE(StartScan(help));
        EXPECT_TRUE(help.IsSourceEnabled());
        FeedMessage(help);
        EXPECT_EQ(help.TransferredCount(), 6);
        // The pending count reached 0: the source was disabled and waits for the next scan.
        EXPECT_FALSE(help.IsSourceEnabled());
        EXPECT_TRUE(help.IsSourceOpen());
    }
    // The streamed front() is only evaluated when the expectation fails, that is, when the list is
    // not empty.
    EXPECT_TRUE(m_observer.errors.empty()) << m_observer.errors.front();

    const std::vector<std::wstring> saved = SavedPaths();
    ASSERT_EQ(saved.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        // Saved names count from tmp_0.jpg in the scan folder, and each record's code equals its
        // page index.
        EXPECT_EQ(saved[i], m_scans + L"tmp_" + std::to_wstring(i) + L".jpg");
        EXPECT_EQ(m_observer.records[i].code, i);
        fipImage page;
        ASSERT_TRUE(page.load(WideToAnsi(saved[i]).c_str())) << WideToUtf8(saved[i]);
        EXPECT_EQ(page.getWidth(), static_cast<unsigned>(kPageWidth));
        EXPECT_EQ(page.getHeight(), static_cast<unsigned>(kPageHeight));
        EXPECT_EQ(page.getBitsPerPixel(), 24u);
        // Saving must produce real JPEG files at the source's size and in 24-bit colour, not
        // copies of the BMP pages.
        EXPECT_EQ(FreeImage_GetFileType(WideToAnsi(saved[i]).c_str(), 0), FIF_JPEG);
    }
    const ImageSaveRecord* end = EndRecord();
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->path.empty());
    // The end record's code is the number of pages saved, here 6, and it is the last record
    // reported.
    EXPECT_EQ(end->code, 6);
    EXPECT_TRUE(m_observer.records.back().end);
}

TEST_F(TwainScanTest, NegotiationSetsTheListedCapabilitiesInOrderWithTheirTypes)
{
    const struct {
        const wchar_t* name;
        const wchar_t* supported;  // null: every capability
        const wchar_t* duplex;
        std::vector<std::string> sets;
    } cases[] = {
        {L"everything, duplex scanner", nullptr, L"1",
         {"cap=0101 type=4 value=2", "cap=1156 type=4 value=1", "cap=1122 type=4 value=11",
          "cap=1118 type=7 value=200", "cap=1119 type=7 value=200", "cap=1013 type=6 value=1",
          "cap=1151 type=6 value=1", "cap=1101 type=7 value=0", "cap=1103 type=7 value=0",
          "cap=1160 type=4 value=1", "cap=1007 type=6 value=1", "cap=0001 type=1 value=65535"}},
        {L"one resolution, simplex", L"0x0101,0x1118,0x1013,0x1012,0x1007", L"0",
         {"cap=0101 type=4 value=2", "cap=1160 type=4 value=1", "cap=1007 type=6 value=1",
          "cap=0001 type=1 value=65535"}},
        {L"nothing listed", L"0x9999", L"1", {"cap=1160 type=4 value=1", "cap=0001 type=1 value=65535"}},
    };
    // Each case uses its own script. The errors are cleared at the end of each iteration because
    // the fixture's observer is shared across cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        ScannerScript script;
        script.Set(L"pages", L"folder", m_pages);
        script.Set(L"source", L"manufacturer", L"Kodak Alaris");
        if (c.supported)
            script.Set(L"source", L"supported_caps", c.supported);
        script.Set(L"source", L"duplex", c.duplex);
        {
            CTwainHelp help;
            ASSERT_TRUE(StartScan(help));
        }
        std::vector<std::string> sets;
        // Keeps only recorded calls that begin with this triplet prefix, which the expected lists
        // treat as capability sets, and cuts each one down to the text between the prefix and "
        // rc=".
        for (const std::string& line : script.RecordedCalls()) {
            if (line.compare(0, 15, "0001 0001 0006 ") == 0)
                sets.push_back(line.substr(15, line.find(" rc=") - 15));
        }
        // The order matters. In every case, including "nothing listed", the last two sets are
        // cap=1160 and cap=0001, so those are sent whether or not the source lists them.
        EXPECT_EQ(sets, c.sets);
        // 0x1160 failed where unlisted, without an error.
        EXPECT_EQ(CountOf(ERR_TWAIN_OPERATION_FAIL), 0);
        m_observer.errors.clear();
    }
}

TEST_F(TwainScanTest, TheCapabilityListIsReadOnlyAsFarAsItsMemoryBlockReaches)
{
    const struct {
        const wchar_t* blockBytes;
        bool negotiated;
        std::vector<int> errors;
        std::vector<std::string> sets;
    } cases[] = {
        // Shorter than the array's header: nothing of it is read, and the list counts as unreadable.
        {L"4", false, {ERR_TWAIN_GET_SUPPORTEDCAPS_FAIL}, {}},
        // The header and two of the items it claims (CAP_XFERCOUNT, CAP_SUPPORTEDCAPS): only those.
        {L"10", true, {}, {"cap=1160 type=4 value=1", "cap=0001 type=1 value=65535"}},
    };
    // Errors are cleared before each case here, so the comparison covers only that case's reports,
    // in order.
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.blockBytes));
        ScannerScript script;
        script.Set(L"pages", L"folder", m_pages);
        script.Set(L"source", L"manufacturer", L"Panasonic");
        script.Set(L"source", L"caps_block_bytes", c.blockBytes);
        m_observer.errors.clear();
        {
            CTwainHelp help;
            // A block of 4 bytes makes StartScan fail. A block of 10 bytes still negotiates, using
            // only the items that fit in the block.
            EXPECT_EQ(c.negotiated, StartScan(help));
        }
        EXPECT_EQ(c.errors, m_observer.errors);
        std::vector<std::string> sets;
        for (const std::string& line : script.RecordedCalls()) {
            if (line.compare(0, 15, "0001 0001 0006 ") == 0)
                sets.push_back(line.substr(15, line.find(" rc=") - 15));
        }
        EXPECT_EQ(c.sets, sets);
    }
}

TEST_F(TwainScanTest, ATripletFromAnotherThreadIsRefusedAndNotSent)
{
    AddPages(2);
    CTwainHelp help;
    ASSERT_TRUE(StartScan(help));
    // Snapshot of the calls sent so far, so the call count after the foreign thread's feed can
    // show that nothing more reached the manager.
    const size_t sent = m_script.RecordedCalls().size();
    // The window messages of the scan reach the helper on a thread that did not load the manager.
    std::thread other([&] { FeedMessage(help); });
    other.join();
    EXPECT_EQ(sent, m_script.RecordedCalls().size());
    EXPECT_EQ(0, help.TransferredCount());
    EXPECT_TRUE(help.IsSourceEnabled());
    // The same pending pages transfer once a message arrives on the thread that loaded the
    // manager, so the refused attempt lost nothing.
    FeedMessage(help);
    EXPECT_EQ(2, help.TransferredCount());
}

TEST_F(TwainScanTest, OnlyTheFourMakesAreAccepted)
{
    const struct {
        const wchar_t* manufacturer;
        bool accepted;
    } cases[] = {
        {L"CANON INC.", true},     {L"Eastman Kodak Company", true}, {L"PANASONIC", true},
        {L"Microtek Lab", true},   {L"Fujitsu", false},              {L"Hewlett-Packard", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.manufacturer));
        // A fresh helper is built after each change of manufacturer, so each case selects from a
        // newly initialised manager.
        m_script.Set(L"source", L"manufacturer", c.manufacturer);
        CTwainHelp help;
        ASSERT_TRUE(help.InitTwain(nullptr, &m_observer, &m_observer));
        bool accepted = true;
        // The return value, the out-parameter and IsSourceAccepted must all agree. A refused make
        // reports no error, as the check after the loop requires.
        EXPECT_EQ(help.SelectSource(&accepted), c.accepted);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(help.IsSourceAccepted(), c.accepted);
    }
    EXPECT_TRUE(m_observer.errors.empty());
}

TEST_F(TwainScanTest, ACancelAtPageThreeKeepsPagesOneAndTwo)
{
    AddPages(6);
    m_script.Set(L"pages", L"cancel_at", L"3");
    {
        CTwainHelp help;
        // An auto-reset event created unsignalled. It is closed before the helper is destroyed,
        // while still inside this scope.
        HANDLE stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        help.SetStopEvent(stop);
        ASSERT_TRUE(StartScan(help));
        FeedMessage(help);
        EXPECT_EQ(help.TransferredCount(), 2);
        // The source gave up its pages; it is still enabled until the scan is cancelled.
        EXPECT_TRUE(help.IsSourceEnabled());
        CloseHandle(stop);
    }
    EXPECT_EQ(CountOf(ERR_TWAIN_USER_CLICK_CANCLE), 1);
    EXPECT_EQ(m_observer.errors.size(), 1u);
    // The cancel at page 3 keeps the two pages already saved. No tmp_2.jpg is written, and the end
    // record counts 2.
    EXPECT_EQ(SavedPaths(), (std::vector<std::wstring>{m_scans + L"tmp_0.jpg", m_scans + L"tmp_1.jpg"}));
    EXPECT_TRUE(FileExists(m_scans + L"tmp_1.jpg"));
    EXPECT_FALSE(FileExists(m_scans + L"tmp_2.jpg"));
    ASSERT_NE(EndRecord(), nullptr);
    EXPECT_EQ(EndRecord()->code, 2);
}

TEST_F(TwainScanTest, ReturnCodesMapToTheErrorTable)
{
    const struct {
        const wchar_t* triplet;
        const wchar_t* result;
        std::vector<int> errors;
        TW_UINT16 condition;
    } cases[] = {
        // Setting the pixel type fails in three ways; the condition code is read after each.
        {L"0001.0006.0101", L"1,10", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL}, 10},
        {L"0001.0006.0101", L"1,11", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL}, 11},
        {L"0001.0006.0101", L"10", {ERR_TWAIN_BUSY_FAIL, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL}, 0},
        {L"0001.0006.0101", L"11", {ERR_TWAIN_SCANNERLOCKED_FAIL, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL}, 0},
        {L"0001.0006.0101", L"3", {ERR_TWAIN_USER_CLICK_CANCLE, ERR_TWAIN_SET_ICAP_PIXELTYPE_FAIL}, 0},
        // A failure of the capability set on every scan is ignored.
        {L"0001.0006.1160", L"1,6", {}, 0},
        {L"0001.0001.1005", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_GET_SUPPORTEDCAPS_FAIL}, 1},
        {L"0001.0001.1012", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_GET_CAP_DUPLEX_FAIL}, 1},
        {L"0001.0006.1007", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_SET_CAP_AUTOFEED_FAIL}, 1},
        {L"0003.0401", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_DS_OPEN_FAIL}, 1},
        {L"0009.0502", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_ENABLE_SOURCE_FAIL}, 1},
        {L"0004.0301", L"1", {ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_DSM_OPEN_FAIL}, 1},
    };
    // One page is added once for all cases, so the scans that get as far as a transfer have
    // something to transfer.
    AddPages(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.triplet) + L"=" + c.result));
        ScannerScript script;
        script.Set(L"pages", L"folder", m_pages);
        script.Set(L"source", L"manufacturer", L"Canon");
        script.Set(L"source", L"duplex", L"1");
        script.ForceResult(c.triplet, c.result);
        m_observer.errors.clear();
        CTwainHelp help;
        // The return value is ignored because the cases fail at different steps, and only the
        // reported errors are compared.
        StartScan(help);
        EXPECT_EQ(m_observer.errors, c.errors);
        // The condition code is only checked when the generic operation error was reported, so the
        // busy, locked and cancel cases leave it unchecked.
        if (!c.errors.empty() && c.errors[0] == ERR_TWAIN_OPERATION_FAIL) {
            EXPECT_EQ(help.LastConditionCode(), c.condition);
        }
    }
}

TEST_F(TwainScanTest, ACancelledSelectionIsNoSuccess)
{
    // Forcing result 3 on this triplet cancels the selection. The only error reported is the user
    // cancel, and no source is accepted.
    m_script.ForceResult(L"0003.0403", L"3");
    CTwainHelp help;
    ASSERT_TRUE(help.InitTwain(nullptr, &m_observer, &m_observer));
    bool accepted = true;
    EXPECT_FALSE(help.SelectSource(&accepted));
    EXPECT_FALSE(help.IsSourceAccepted());
    EXPECT_EQ(m_observer.errors, std::vector<int>{ERR_TWAIN_USER_CLICK_CANCLE});
}

TEST_F(TwainScanTest, UnreadableImageInformationEndsTheTransfers)
{
    AddPages(4);
    m_script.Set(L"pages", L"unreadable_info_at", L"2");
    CTwainHelp help;
    ASSERT_TRUE(StartScan(help));
    FeedMessage(help);
    // Only page 1 is saved. The failure to read image information for page 2 is reported once and
    // ends the transfers, with the end record counting 1.
    EXPECT_EQ(help.TransferredCount(), 1);
    EXPECT_EQ(CountOf(ERR_TWAIN_GET_IMAGEINFO_FAIL), 1);
    EXPECT_EQ(SavedPaths().size(), 1u);
    ASSERT_NE(EndRecord(), nullptr);
    EXPECT_EQ(EndRecord()->code, 1);
    // The source holds no pending page and is back to open: it can be closed.
    EXPECT_FALSE(help.IsSourceEnabled());
    // Closing must succeed with no close error, which needs the source to have left the enabled
    // state.
    help.CloseSource();
    EXPECT_FALSE(help.IsSourceOpen());
    EXPECT_EQ(CountOf(ERR_TWAIN_CLOSEDS_FAIL), 0);
}

TEST_F(TwainScanTest, ALaterScanDoesNotOverwriteEarlierPages)
{
    AddPages(2);
    // Each scan uses a new helper over the same two page files, yet names continue to tmp_2 and
    // tmp_3 instead of starting again at tmp_0.
    for (int scan = 0; scan < 2; ++scan) {
        CTwainHelp help;
        ASSERT_TRUE(StartScan(help));
        FeedMessage(help);
    }
    const std::vector<std::wstring> saved = SavedPaths();
    ASSERT_EQ(saved.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(saved[i], m_scans + L"tmp_" + std::to_wstring(i) + L".jpg");
}

TEST_F(TwainScanTest, BlackAndWhiteAndGrayPagesAreSavedToo)
{
    AddPages(1, 1);
    AddPages(1, 8);
    AddPages(1, 24);
    CTwainHelp help;
    ASSERT_TRUE(StartScan(help));
    FeedMessage(help);
    const std::vector<std::wstring> saved = SavedPaths();
    ASSERT_EQ(saved.size(), 3u);
    // A 1-bit page is saved as 8 bits per pixel, while 8-bit and 24-bit pages keep their depth.
    // The width stays the source's in every case.
    const unsigned bits[] = {8, 8, 24};
    for (int i = 0; i < 3; ++i) {
        fipImage page;
        ASSERT_TRUE(page.load(WideToAnsi(saved[i]).c_str()));
        EXPECT_EQ(page.getBitsPerPixel(), bits[i]);
        EXPECT_EQ(page.getWidth(), static_cast<unsigned>(kPageWidth));
    }
}

TEST_F(TwainScanTest, TheWrapperScansAndNamesItsErrorsToTheHandler)
{
    AddPages(2);
    {
        CTWAINWrapper_Scanner scanner;
        // The wrapper reports 0 on success from SelectSource, StartScan and CancelScan, and
        // ProcessMessage returns 1 here as ProcessEvent does for the helper.
        ASSERT_TRUE(scanner.Open(&m_observer, nullptr, &m_observer));
        bool accepted = true;
        EXPECT_EQ(scanner.SelectSource(&accepted), 0);
        EXPECT_TRUE(scanner.LastSelection());
        EXPECT_EQ(scanner.StartScan(ScanFolder(), nullptr), 0);
        MSG message = {};
        EXPECT_EQ(scanner.ProcessMessage(&message), 1);
        EXPECT_EQ(SavedPaths().size(), 2u);
        EXPECT_EQ(scanner.CancelScan(), 0);
        // CancelScan after the transfers leaves the source closed, and a scan without failures
        // reports nothing to the handler.
        EXPECT_FALSE(scanner.GetHelp()->IsSourceOpen());
    }
    EXPECT_TRUE(m_observer.handled.empty());

    // With the source open forced to fail, StartScan returns that step's own error code. The
    // handler receives the generic error first, then that step's error.
    m_script.ForceResult(L"0003.0401", L"1");
    bool accepted = true;
    {
        CTWAINWrapper_Scanner scanner;
        ASSERT_TRUE(scanner.Open(&m_observer, nullptr, &m_observer));
        EXPECT_EQ(scanner.SelectSource(&accepted), 0);
        EXPECT_EQ(scanner.StartScan(ScanFolder(), nullptr), ERR_TWAIN_DS_OPEN_FAIL);
        EXPECT_EQ(m_observer.handled, (std::vector<int>{ERR_TWAIN_OPERATION_FAIL, ERR_TWAIN_DS_OPEN_FAIL}));
    }

    m_script.ForceResult(L"0003.0403", L"3");
    CTWAINWrapper_Scanner cancelled;
    ASSERT_TRUE(cancelled.Open(&m_observer, nullptr, &m_observer));
    // A cancelled selection makes SelectSource return -1, and the cause is kept for LastError.
    EXPECT_EQ(cancelled.SelectSource(&accepted), -1);
    EXPECT_EQ(cancelled.LastError(), ERR_TWAIN_USER_CLICK_CANCLE);
}

// The controller's side of a scan session, as a record of what the session told it. The session's
// tasks run on a thread named as the controller's.
class RecordingScanHost : public ITwainScanHost {
public:
    RecordingScanHost() : m_thread("ScannerThread") { m_thread.Start(); }
    ~RecordingScanHost() { m_thread.Stop(); }

    // A delay of 0 or less posts the task to run immediately; only a positive delay posts a
    // delayed task.
    bool PostScannerTask(base::Task* task, int64_t delayMs) override
    {
        base::MessageLoop* loop = m_thread.message_loop();
        return delayMs > 0 ? loop->PostDelayedTask(task, delayMs) : loop->PostTask(task);
    }
    HRESULT PrepareTwainScan(std::string& target, HWND& parent) override
    {
        // Fills in the folder set by the test and no parent window. The folder must be set before
        // the start task runs.
        target = folder;
        parent = nullptr;
        return S_OK;
    }
    void OnTwainSourceSelecting(bool selecting) override { Note(selecting ? "selecting" : "selected"); }
    // An accepted true means no source was chosen, and false means the chosen source was refused.
    // The two give different events.
    void OnTwainSourceNotSelected(int, bool accepted) override { Note(accepted ? "no source" : "refused"); }
    void OnTwainScanInitFailed() override { Note("init failed"); }
    void OnTwainScanStarted() override { Note("started"); }
    void OnTwainScanCancelled() override { Note("cancelled"); }
    void OnTwainImagesTransferred() override { Note("transferred"); }

    // Returns a copy taken under the lock, because the session notes events from the scanner
    // thread while the test thread polls them.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    DWORD ThreadId() const { return m_thread.thread_id(); }

    std::string folder;

private:
    void Note(const char* event)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(event);
    }

    std::mutex m_lock;
    std::vector<std::string> m_events;
    base::Thread m_thread;
};

TEST_F(TwainScanTest, TheSessionScansOnItsThreadAndReportsToItsHost)
{
    AddPages(2);
    // With thread recording on, each recorded call ends with " thread=<id>". The final loop relies
    // on this format.
    m_script.Set(L"record", L"threads", L"1");
    RecordingScanHost host;
    host.folder = ScanFolder();
    CTwainScanSession session(&host, &m_observer);
    const std::vector<std::string> startEvents = {"selecting", "selected", "started"};

    // The start runs where the host posts it; a window message from this thread is handed over.
    host.PostScannerTask(base::NewRunnableMethod(&session, &CTwainScanSession::_ScannerThread_StartScan), 0);
    ASSERT_TRUE(WaitUntil([&] { return host.Events() == startEvents; }, 10000));
    EXPECT_TRUE(session.HasScanner());
    void* created = nullptr;
    // CreateObjectNative hands back a pointer that already holds a reference. Attach takes
    // ownership without adding another, so the record is released once.
    ASSERT_TRUE(SUCCEEDED(QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, &created)));
    CComPtr<IDataStruct> record;
    record.Attach(static_cast<IDataStruct*>(created));
    record->SetUInt(L"message", WM_NULL);
    // A message handed over from this thread must still lead to both pages being saved, checked
    // below by waiting for two saved paths. A null record is rejected with E_POINTER.
    EXPECT_EQ(S_OK, session.DispatchTwainMessage(record));
    EXPECT_EQ(E_POINTER, session.DispatchTwainMessage(nullptr));
    ASSERT_TRUE(WaitUntil([&] { return SavedPaths().size() == 2u; }, 10000));

    // The teacher's cancel at the scanner stops the scan and frees the scanner on its thread.
    EXPECT_EQ(S_OK, session.OnTwainError(ERR_TWAIN_USER_CLICK_CANCLE));
    EXPECT_EQ("cancelled", host.Events().back());
    EXPECT_TRUE(WaitUntil([&] { return !session.HasScanner(); }, 10000));

    // A scanner of another make is refused; the scanner stays until the host releases it.
    m_script.Set(L"source", L"manufacturer", L"Fujitsu");
    host.PostScannerTask(base::NewRunnableMethod(&session, &CTwainScanSession::_ScannerThread_StartScan), 0);
    ASSERT_TRUE(WaitUntil([&] { return host.Events().back() == "refused"; }, 10000));
    // After a refusal the session keeps its scanner until ReleaseScanner is called, and the
    // release then completes asynchronously.
    EXPECT_TRUE(session.HasScanner());
    session.ReleaseScanner();
    EXPECT_TRUE(WaitUntil([&] { return !session.HasScanner(); }, 10000));

    const std::string scannerThread = " thread=" + std::to_string(host.ThreadId());
    const std::vector<std::string> calls = m_script.RecordedCalls();
    EXPECT_GT(calls.size(), 10u);
    // Every recorded call must end with the host thread's id, so no manager call came from the
    // test thread, including the handed-over message.
    for (const std::string& call : calls)
        EXPECT_EQ(scannerThread, call.substr(call.rfind(' '))) << call;
}

}  // namespace
