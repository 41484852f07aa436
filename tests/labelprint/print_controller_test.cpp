// Printing label images through the printer library: the calls made, the labels that come out of
// the emulated printer, and every way a job fails.
#include <gtest/gtest.h>

#include <limits.h>

#include <algorithm>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/CComBSTR.h>
#include <atl/CComPtr.h>

#include "EmulatedPrinter.h"
#include "LabelImages.h"
#include "LabelPainter.h"
#include "QRCodePrintController.h"
#include "SpoolReader.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// The first call of every job, as the emulated printer records it.
const char kVersionCall[] = "B_Get_DLL_Version(0) = \"WINPPLB 1.0.0.0 (emulated printers)\"";

class LabelPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded once per process and never freed; SetUp rebinds it before each test because the
        // binding test leaves the controller bound to other libraries or to none.
        static HMODULE library = LoadLibraryW(L"WINPPLB.DLL");
        ASSERT_NE(nullptr, library);
        ASSERT_EQ(S_OK, Controller()->BindPrinterLibrary(library));
        m_images = MakeTempFolder(L"标签图片");
        // The memory log is set up anew for each test, and TearDown releases the appender and
        // uninitialises the log.
        StartMemoryLog();
    }
    void TearDown() override
    {
        RemoveFolder(m_images);
        // Null checks are needed because a failed ASSERT in StartMemoryLog returns before these
        // are set.
        if (m_memory)
            m_memory->Release();
        if (m_log) {
            m_log->Uninit();
            m_log->Release();
        }
    }

    void StartMemoryLog()
    {
        ASSERT_EQ(S_OK, QuarneBase::GetLogController(&m_log));
        atl::CComBSTR folder(ProgramFolder().c_str());
        atl::CComBSTR settings((ProgramFolder() + L"debugset.ini").c_str());
        ASSERT_EQ(S_OK, m_log->Init(settings, folder));
        atl::CComPtr<ILogAppender> appender;
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                                       reinterpret_cast<void**>(&appender)));
        atl::CComBSTR name(L"memory");
        atl::CComBSTR attributes(L"buf_size=\"100\"");
        ASSERT_EQ(S_OK, m_log->AddAppender(name, appender, attributes));
        // m_memory holds its own reference from QueryInterface, which TearDown releases; the
        // CComPtr drops the other.
        appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&m_memory));
        ASSERT_NE(nullptr, m_memory);
    }

    // Whether a log line since the last call ends with text; the lines are then forgotten.
    bool Logged(const std::wstring& text)
    {
        // Lines stay in the appender; tests call ForgetLog before the call they check.
        ULONG count = 0;
        m_memory->GetCount(&count);
        bool found = false;
        for (ULONG i = 0; i < count && !found; ++i) {
            atl::CComBSTR line;
            m_memory->GetLine(i, &line);
            const std::wstring whole(static_cast<const wchar_t*>(line), line.Length());
            // A suffix match, so whatever precedes the text on the line is ignored.
            found = whole.size() >= text.size() && whole.compare(whole.size() - text.size(), text.size(), text) == 0;
        }
        return found;
    }
    void ForgetLog() { m_memory->Clear(); }

    // One controller serves every test, so state such as the bound library carries from one test
    // to the next.
    static CQRCodePrintController* Controller() { return CQRCodePrintController::GetInstance(); }

    // count label images with the patterns 1..count.
    std::vector<std::wstring> Images(int count)
    {
        std::vector<std::wstring> files;
        for (int seed = 1; seed <= count; ++seed) {
            // Image k is drawn from pattern k and named with k, so a label can be matched to its
            // seeds.
            const std::wstring path = m_images + L"二维码" + std::to_wstring(seed) + L".png";
            WriteLabelPng(path, seed);
            files.push_back(path);
        }
        return files;
    }

    static ULONG AssertCount()
    {
        ULONG count = 0;
        QuarneBase::GetAssertOutCount(&count);
        return count;
    }

    // The 20 is the length of "Test Label Printer 1", and the path's length comes from
    // DevicePath(1).
    static std::vector<std::string> OpeningCalls()
    {
        const std::string path = EmulatedPrinter::DevicePath(1);
        return {kVersionCall,
                "B_GetUSBBufferLen() = 22",
                "B_EnumUSB(buffer) = 1",
                "B_GetUSBDeviceInfo(1, \"Test Label Printer 1\", 20, \"" + path + "\", " +
                    std::to_string(path.size()) + ") = 0",
                "B_CreatePrn(12, \"" + path + "\") = 0"};
    }

    // Attach sets, per case, how many devices the emulated printer offers and how it fails.
    EmulatedPrinter printer;
    GdiplusForTest gdiplus;
    std::wstring m_images;
    ILogController* m_log = nullptr;
    IMemoryAppender* m_memory = nullptr;
};

const wchar_t kPrinterLog[] = L"打印机日志：DLL WINPPLB 1.0.0.0 (emulated printers)";

TEST_F(LabelPrintTest, PrintsTwoImagesPerLabelWithTheExactCalls)
{
    for (int count : {1, 2, 5}) {
        SCOPED_TRACE(count);
        printer.Attach(1);
        const std::vector<std::wstring> files = Images(count);
        int error = 0;
        int labels = -1;
        ForgetLog();
        EXPECT_EQ(S_OK, Controller()->PrintImages(files, 3, &error, &labels));
        EXPECT_EQ(0, error);
        // Two images go on each label: 5 images give (5 + 1) / 2 = 3 labels, the fifth standing
        // alone.
        EXPECT_EQ((count + 1) / 2, labels);
        EXPECT_TRUE(Logged(std::wstring(kPrinterLog) + L"\r\nOpen USB:\r\nDevice name: Test Label Printer 1\r\n" +
                           L"Device path: " + Wide(EmulatedPrinter::DevicePath(1))));

        std::vector<std::string> expected = OpeningCalls();
        for (const char* call : {"B_Set_DebugDialog(0) = 0", "B_Set_Originpoint(0, 0) = 0", "B_Select_Option(1) = 0",
                                 "B_Set_Darkness(10) = 0", "B_Set_Labwidth(1220) = 0"})
            expected.push_back(call);
        // Each label clears stored graphics, sends its left image at x 10 and, if present, its
        // right image at x 630, then prints the given copies.
        for (int i = 0; i < count; i += 2) {
            expected.push_back("B_Del_Pcx(\"*\") = 0");
            expected.push_back("B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 0");
            if (i + 1 < count)
                expected.push_back("B_Get_Graphic_ColorBMP_HBitmap(630, 0, 594, 284, 0, \"bb2\", bitmap 594x284) = 0");
            expected.push_back("B_Print_Out(3) = 0");
        }
        // The printer is closed once, after the last label.
        expected.push_back("B_ClosePrn()");
        EXPECT_EQ(expected, printer.Calls());

        // What came out: each label drawn back from the job matches its images in their places.
        const std::vector<std::wstring> jobs = printer.Jobs();
        ASSERT_EQ(1u, jobs.size());
        pplbview::SpoolJob job;
        std::string error_text;
        ASSERT_TRUE(pplbview::ReadSpool(ReadFileBytes(jobs[0]), job, error_text)) << error_text;
        ASSERT_EQ(static_cast<size_t>((count + 1) / 2), job.labels.size());
        for (size_t label = 0; label < job.labels.size(); ++label) {
            SCOPED_TRACE(label);
            EXPECT_EQ(3, job.labels[label].copies);
            const std::wstring png = printer.SpoolFolder() + L"label.png";
            ASSERT_TRUE(pplbview::SaveLabelPng(job.labels[label], png));
            const DotImage drawn = ReadPngDots(png);
            ASSERT_EQ(1220, drawn.width);
            ASSERT_EQ(284, drawn.height);
            // Label L holds seeds 2L + 1 and 2L + 2; label 2 of 5 images holds seed 5 only.
            const int leftSeed = static_cast<int>(2 * label + 1);
            const bool hasRight = leftSeed + 1 <= count;
            const DotImage left = LabelPattern(leftSeed);
            // Pattern 0 is only a placeholder; it is never compared when hasRight is false.
            const DotImage right = LabelPattern(hasRight ? leftSeed + 1 : 0);
            int mismatches = 0;
            int rightDots = 0;
            for (int y = 0; y < 284; ++y) {
                for (int x = 0; x < 1220; ++x) {
                    bool expectedDot = false;
                    // Columns 0 to 9 and 604 to 629 must be blank. The right image starts at 630,
                    // so only 590 of its 594 columns fit the 1220-dot label.
                    if (x >= 10 && x < 604)
                        expectedDot = left.Dark(x - 10, y);
                    else if (x >= 630 && hasRight)
                        expectedDot = right.Dark(x - 630, y);
                    mismatches += drawn.Dark(x, y) != expectedDot;
                    rightDots += x >= 604 && drawn.Dark(x, y);
                }
            }
            EXPECT_EQ(0, mismatches);
            if (!hasRight) {
                EXPECT_EQ(0, rightDots) << "a last odd image stands alone on the left";
            }
        }
        // The job file is removed so the next count finds only its own.
        DeleteFileW(jobs[0].c_str());
    }
}

TEST_F(LabelPrintTest, NoPrinterOrAPrinterThatRefusesFailsWithoutAJob)
{
    const std::string path = EmulatedPrinter::DevicePath(1);
    struct Case {
        const char* what;
        int devices;
        bool refuses;
        std::vector<std::string> calls;
        std::wstring log;
    } cases[] = {
        {"no printer", 0, false, {kVersionCall, "B_GetUSBBufferLen() = 0"}, kPrinterLog},
        {"a printer that refuses to open", 1, true,
         {kVersionCall, "B_GetUSBBufferLen() = 22", "B_EnumUSB(buffer) = 1",
          "B_GetUSBDeviceInfo(1, \"Test Label Printer 1\", 20, \"" + path + "\", " + std::to_string(path.size()) +
              ") = 0",
          "B_CreatePrn(12, \"" + path + "\") = 3"},
         std::wstring(kPrinterLog) + L"\r\nOpen USB fail!"},
    };
    const std::vector<std::wstring> files = Images(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.Attach(c.devices, c.refuses);
        const ULONG asserts = AssertCount();
        ForgetLog();
        int error = 0;
        EXPECT_EQ(E_FAIL, Controller()->PrintImages(files, 2, &error));
        EXPECT_EQ(-1, error);
        // Each failure to open the printer raises exactly one assert.
        EXPECT_EQ(asserts + 1, AssertCount());
        EXPECT_TRUE(Logged(c.log));
        EXPECT_TRUE(Logged(L"打开打印机失败"));
        EXPECT_EQ(c.calls, printer.Calls());
        // The job fails before anything is spooled.
        EXPECT_TRUE(printer.SpoolFolderNames().empty());
    }
}

// The stream of a job: the label settings (R, O, D, q), then per label GK, and per image its GM
// line, its 284 rows of 75 bytes with their line end and its GG line, then the print command.
const long long kLabelSettingsBytes = 6 + 4 + 5 + 7;
// 17 + 21300 + 2 + 14 = 21333 bytes; the settings come to 22.
const long long kImageBytes = 17 + 284 * 75 + 2 + 14;  // the left image; the right one's GG is a byte longer
// 7 + 2 × 21333 + 1 + 4 = 42678 bytes for a label with two images.
const long long kTwoImageLabelBytes = 7 + kImageBytes + kImageBytes + 1 + 4;

TEST_F(LabelPrintTest, ACallThatFailsAfterThePrinterOpenedClosesItAndTellsTheLabelsThatWentOut)
{
    // 22 + 7 + 21333 = 21362: the spool fills just after the first label's left image, so the
    // print command is the first call that fails.
    const long long beforePrintCommand = kLabelSettingsBytes + 7 + kImageBytes;
    struct Case {
        const char* what;
        int images;
        PrinterFaults faults;
        int labelsOut;
        std::vector<std::string> lastCalls;
    } cases[] = {
        {"a refused graphic", 1, {false, true, -1}, 0,
         {"B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 5", "B_ClosePrn()"}},
        {"a spool folder that cannot be written", 1, {false, false, 0}, 0,
         {"B_Set_DebugDialog(0) = 0", "B_Set_Originpoint(0, 0) = 4", "B_ClosePrn()"}},
        {"a spool that is full before the print command", 1, {false, false, beforePrintCommand}, 0,
         {"B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 0", "B_Print_Out(2) = 4",
          "B_ClosePrn()"}},
        {"a spool that is full in the second label's image", 5,
         {false, false, kLabelSettingsBytes + kTwoImageLabelBytes + kTwoImageLabelBytes / 4}, 1,
         {"B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 4", "B_ClosePrn()"}},
        {"a spool that is full at the last label's print command", 5,
         {false, false, kLabelSettingsBytes + 2 * kTwoImageLabelBytes + 7 + kImageBytes}, 2,
         {"B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 0", "B_Print_Out(2) = 4",
          "B_ClosePrn()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::wstring> files = Images(c.images);
        // In these rows the last fault value is the spool byte at which it fills, and 0 makes the
        // spool folder unwritable. For example, 22 + 42678 + 10669 = 53369 falls inside the second
        // label's left image, so one label went out.
        printer.Attach(1, c.faults);
        ForgetLog();
        int error = 0;
        int labels = -1;
        EXPECT_EQ(E_FAIL, Controller()->PrintImages(files, 2, &error, &labels));
        EXPECT_EQ(-1, error);
        EXPECT_EQ(c.labelsOut, labels);
        const std::vector<std::string> calls = printer.Calls();
        ASSERT_GE(calls.size(), c.lastCalls.size());
        // Only the tail of the calls is compared; the calls before the failure follow the order
        // the first test checks.
        EXPECT_EQ(c.lastCalls, std::vector<std::string>(calls.end() - c.lastCalls.size(), calls.end()));
        // The labels the controller reports match those the printer actually printed.
        EXPECT_EQ(static_cast<size_t>(c.labelsOut), printer.PrintedLabels());
        for (const std::wstring& spooled : printer.Jobs())
            DeleteFileW(spooled.c_str());
    }
}

// A label that went out cannot be taken back: an image that cannot be printed fails the job before
// the printer is touched, wherever it stands in the job.
TEST_F(LabelPrintTest, AnImageThatCannotBePrintedFailsTheJobBeforeThePrinterIsTouched)
{
    const std::vector<std::wstring> files = Images(3);
    const std::wstring notAnImage = m_images + L"notes.png";
    WriteFileBytes(notAnImage, "this is not a picture");
    const std::wstring cutShort = m_images + L"cut.png";
    // The first 2000 bytes of a valid label image.
    WriteFileBytes(cutShort, ReadFileBytes(files[0]).substr(0, 2000));
    const std::wstring tooLarge = m_images + L"large.png";
    // 1220 × 1137 is one row more than kMaxImagePixels, which is 1220 × 1136.
    WriteLabelPng(tooLarge, 4, 1220, 1137);
    struct Case {
        const char* what;
        std::vector<std::wstring> job;
        HRESULT result;
    } cases[] = {
        {"a missing right image of the first label", {files[0], m_images + L"missing.png"},
         CQRCodePrintController::kImageNotPrintable},
        {"not an image, left on the second label", {files[0], files[1], notAnImage},
         CQRCodePrintController::kImageNotPrintable},
        {"an image cut short, last", {files[0], files[1], files[2], cutShort},
         CQRCodePrintController::kImageNotPrintable},
        {"one pixel row more than a label can show", {files[0], files[1], tooLarge},
         CQRCodePrintController::kImageTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.Attach(1);
        int error = 0;
        int labels = -1;
        EXPECT_EQ(c.result, Controller()->PrintImages(c.job, 1, &error, &labels));
        EXPECT_EQ(-1, error);
        EXPECT_EQ(0, labels);
        // All images are checked before the printer is opened, so even a bad last image leaves no
        // calls.
        EXPECT_TRUE(printer.Calls().empty());
        EXPECT_TRUE(printer.SpoolFolderNames().empty());
    }
    // As many pixels as allowed print, cut to the label's image.
    ASSERT_EQ(CQRCodePrintController::kMaxImagePixels, 1220ull * 1136);
    const std::wstring largest = m_images + L"largest.png";
    WriteLabelPng(largest, 5, 1220, 1136);
    printer.Attach(1);
    int error = 0;
    EXPECT_EQ(S_OK, Controller()->PrintImages({files[0], largest}, 1, &error));
    EXPECT_EQ(1u, printer.PrintedLabels());
}

TEST_F(LabelPrintTest, NoImagesOrCopiesOutOfRangeFailVisiblyBeforeThePrinterIsTouched)
{
    const std::vector<std::wstring> one = Images(1);
    struct Case {
        const char* what;
        std::vector<std::wstring> files;
        int copies;
    } cases[] = {
        {"no images", {}, 2},
        {"no copies", one, 0},
        {"negative copies", one, -1},
        {"more copies than a label order", one, CQRCodePrintController::kMaxCopies + 1},
        {"absurd copies", one, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        printer.Attach(1);
        int error = 0;
        EXPECT_EQ(E_INVALIDARG, Controller()->PrintImages(c.files, c.copies, &error));
        EXPECT_EQ(-1, error);
        EXPECT_TRUE(printer.Calls().empty());
        EXPECT_TRUE(printer.SpoolFolderNames().empty());
    }
    int error = 0;
    // kMaxCopies itself is accepted, so the upper bound is inclusive.
    EXPECT_EQ(S_OK, Controller()->PrintImages(one, CQRCodePrintController::kMaxCopies, &error));
    EXPECT_EQ(0, error);
}

TEST_F(LabelPrintTest, BindingStopsAtTheFirstMissingName)
{
    struct Case {
        const wchar_t* library;
        int bound;  // functions bound, counted from the first
    } cases[] = {
        {L"PplbWithoutMaxi.dll", 0},
        {L"PplbWithoutCheckKey.dll", 68},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        // nullptr stands for binding with no library at all.
        HMODULE library = c.library ? LoadLibraryW(c.library) : nullptr;
        ASSERT_TRUE(!c.library || library);
        const ULONG asserts = AssertCount();
        EXPECT_EQ(E_FAIL, Controller()->BindPrinterLibrary(library));
        EXPECT_EQ(asserts + 1, AssertCount());
        // Functions are bound in order from index 0 up to the first missing name; every later one
        // stays null.
        for (int i = 0; i < pplb::kFunctionCount; ++i)
            EXPECT_EQ(i < c.bound, Controller()->BoundFunction(i) != nullptr) << pplb::kFunctionNames[i];
        // With nothing bound, printing still fails with E_FAIL and error -1.
        if (c.bound == 0) {
            int error = 0;
            EXPECT_EQ(E_FAIL, Controller()->PrintImages(Images(1), 1, &error));
            EXPECT_EQ(-1, error);
        }
        // Freed after each case; the controller stays bound to the failed library until the next
        // SetUp rebinds the real one.
        if (library)
            FreeLibrary(library);
    }
    // No case reaches the emulated printer.
    EXPECT_TRUE(printer.Calls().empty());
}

}  // namespace
