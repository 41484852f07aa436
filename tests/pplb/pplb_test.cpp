// The printer library on its own: its emulated USB printers, the command stream of a job and
// reading that stream back into labels.
#include <gtest/gtest.h>

#include <windows.h>

#include "EmulatedPrinter.h"
#include "LabelImages.h"
#include "SpoolReader.h"
#include "LabelPainter.h"
#include "TestFiles.h"
#include "TestText.h"
#include "pplb/WinPplb.h"

namespace {

// Loads the printer library on the first call only and keeps the handle for the rest of the
// process. A failed load stays null and is not retried, and SetUp turns that into a failed test
// before any entry point is looked up.
HMODULE Library()
{
    static HMODULE module = LoadLibraryW(L"WINPPLB.DLL");
    return module;
}

// Looks up an exported entry point by its exact name and casts it to the given function pointer
// type. The cast goes through void* because a FARPROC does not convert directly to an arbitrary
// function pointer type.
template <class Function>
Function Find(const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(Library(), name)));
}

// Pastes the name into both the pointer type pplb::PFN_name and the string that is looked up, so
// each call site writes the entry point once and the type always belongs to the same export.
#define PPLB(name) Find<pplb::PFN_##name>(#name)

// gtest builds a new fixture for each test, so each test works with its own EmulatedPrinter
// object.
class PrinterLibraryTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test calls through a pointer
    // looked up in a library that failed to load.
    void SetUp() override { ASSERT_NE(nullptr, Library()); }

    // Opens the first device, runs one label with the given bitmaps and closes the job.
    void PrintOneLabel(int copies, int leftSeed, int rightSeed)
    {
        // An ASSERT inside this void helper returns from the helper only, not from the calling
        // test. The commands follow the order that the stream check expects: origin, darkness,
        // label width, delete, then the graphics.
        ASSERT_EQ(0, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(1).c_str()));
        EXPECT_EQ(0, PPLB(B_Set_Originpoint)(0, 0));
        EXPECT_EQ(0, PPLB(B_Set_Darkness)(10));
        EXPECT_EQ(0, PPLB(B_Set_Labwidth)(1220));
        // Sent as GK"*" to clear stored graphics before bb1 and bb2 are stored again under the
        // same names.
        EXPECT_EQ(0, PPLB(B_Del_Pcx)("*"));
        HBITMAP left = MakeLabelBitmap(leftSeed);
        HBITMAP right = MakeLabelBitmap(rightSeed);
        // Each 594-dot graphic sits on the 1220-dot label. The left one covers x 10 to 603, the
        // right one starts at 630, and the dots from 604 to 629 stay blank.
        EXPECT_EQ(0, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(10, 0, 594, 284, 0, "bb1", left));
        EXPECT_EQ(0, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(630, 0, 594, 284, 0, "bb2", right));
        // The handles are freed before B_Print_Out, so the dots checked later come only from what
        // the library kept during the two graphic calls.
        DeleteObject(left);
        DeleteObject(right);
        // Ends the label with a P line carrying the copy count, for example P2 for two copies.
        EXPECT_EQ(0, PPLB(B_Print_Out)(copies));
        // Only after the close does printer.Jobs() list the job file.
        PPLB(B_ClosePrn)();
    }

    EmulatedPrinter printer;
};

TEST_F(PrinterLibraryTest, ReportsTheAttachedUsbPrinters)
{
    struct Case {
        int devices;
        int expectedLength;  // names "Test Label Printer n" (20 bytes) each with a zero, and a final zero
    } cases[] = {{0, 0}, {1, 22}, {2, 43}};
    // With no devices the expected length is 0, not the 1 that the lone final zero would give.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices);
        printer.Attach(c.devices);
        EXPECT_EQ(c.expectedLength, PPLB(B_GetUSBBufferLen)());
        char list[128];
        // Filling the buffer with 'x' proves that the empty case really writes a zero, instead of
        // leaving a zero that was already there.
        memset(list, 'x', sizeof(list));
        EXPECT_EQ(c.devices, PPLB(B_EnumUSB)(list));
        if (c.devices > 0) {
            // STREQ reads up to the first zero, so with two devices it compares only the first
            // name in the list.
            EXPECT_STREQ("Test Label Printer 1", list);
        } else {
            EXPECT_EQ('\0', list[0]);
        }

        char name[128] = {};
        char path[128] = {};
        int nameLength = 128;
        int pathLength = 128;
        // Device indexes start at 1: index n returns "Test Label Printer n", and index 0 with no
        // devices is refused as a bad argument.
        const int result = PPLB(B_GetUSBDeviceInfo)(c.devices, name, &nameLength, path, &pathLength);
        if (c.devices == 0) {
            EXPECT_EQ(pplb::kBadArgument, result);
            continue;
        }
        EXPECT_EQ(0, result);
        EXPECT_EQ("Test Label Printer " + std::to_string(c.devices), std::string(name));
        EXPECT_EQ(EmulatedPrinter::DevicePath(c.devices), std::string(path));
        // On return, pathLength holds the path length without its terminating zero.
        EXPECT_EQ(static_cast<int>(strlen(path)), pathLength);
    }

    // A name longer than the caller's buffer is cut, never overrun.
    printer.Attach(1);
    char shortName[8];
    memset(shortName, 'x', sizeof(shortName));
    // A length of 6 holds five characters plus the zero, so "Test Label Printer 1" is cut to "Test
    // " and byte 6 keeps its 'x'. A null path buffer with length 0 is accepted.
    int shortLength = 6;
    int noPath = 0;
    EXPECT_EQ(0, PPLB(B_GetUSBDeviceInfo)(1, shortName, &shortLength, nullptr, &noPath));
    EXPECT_STREQ("Test ", shortName);
    EXPECT_EQ('x', shortName[6]);
}

TEST_F(PrinterLibraryTest, OpensOnlyAnAttachedPrinterThatAccepts)
{
    printer.Attach(0);
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(1).c_str()));

    printer.Attach(1, true);
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(1).c_str()));

    printer.Attach(2);
    // The device path must belong to an attached device. Here the path is unknown, the selector 7
    // is not kUsbDevice, or the path is null, and each case is refused.
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, "\\\\?\\usb#elsewhere"));
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreatePrn)(7, EmulatedPrinter::DevicePath(1).c_str()));
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, nullptr));
    // Without an open printer nothing is sent.
    EXPECT_EQ(pplb::kNotOpen, PPLB(B_Set_Labwidth)(1220));
    EXPECT_EQ(pplb::kNotOpen, PPLB(B_Print_Out)(1));
    // None of the failed opens or refused calls left a file in the spool folder.
    EXPECT_TRUE(printer.SpoolFolderNames().empty());

    // An open followed by a close with no commands in between still makes exactly one job.
    EXPECT_EQ(0, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(2).c_str()));
    PPLB(B_ClosePrn)();
    EXPECT_EQ(1u, printer.Jobs().size());
}

TEST_F(PrinterLibraryTest, WritesAJobAsACommandStreamThatReadsBackIntoItsLabels)
{
    // Two calls make two jobs, with 2 copies and then 1, and seeds 11 and 12 and then 13 and 14.
    PrintOneLabel(2, 11, 12);
    PrintOneLabel(1, 13, 14);
    const std::vector<std::wstring> jobs = printer.Jobs();
    ASSERT_EQ(2u, jobs.size());
    // The spool folder holds exactly as many files as there are finished jobs.
    EXPECT_EQ(2u, printer.SpoolFolderNames().size()) << "no unfinished job file is left";

    const std::string stream = ReadFileBytes(jobs[0]);
    // find returning 0 means the stream begins with exactly these commands, in this order.
    EXPECT_EQ(0u, stream.find("R0,0\r\nD10\r\nq1220\r\nGK\"*\"\r\nGM\"bb1\",594,284\r\n"));
    // Each row packs 8 dots to a byte, rounded up: (594 + 7) / 8 = 75 bytes, times 284 rows =
    // 21300 raw bytes after the GM line.
    const size_t rows = (594 + 7) / 8 * 284;
    // The first "284\r\n" ends bb1's GM line. Skipping its 5 bytes and the 21300 data bytes lands
    // on the 16 bytes of the CR LF and the placement at x 10.
    EXPECT_EQ(std::string("\r\nGG10,0,\"bb1\"\r\n"), stream.substr(stream.find("284\r\n") + 5 + rows, 16));
    // The first job printed 2 copies, so its stream ends with P2.
    EXPECT_EQ(std::string("P2\r\n"), stream.substr(stream.size() - 4));

    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        pplbview::SpoolJob labels;
        std::string error;
        // Parses the job's bytes back into labels with the same reader that the viewer uses.
        ASSERT_TRUE(pplbview::ReadSpool(ReadFileBytes(jobs[job]), labels, error)) << error;
        ASSERT_EQ(1u, labels.labels.size());
        const pplbview::PrintedLabel& label = labels.labels[0];
        EXPECT_EQ(job == 0 ? 2 : 1, label.copies);
        EXPECT_EQ(1220, label.width);
        EXPECT_EQ(284, label.Height());
        EXPECT_EQ(10, label.darkness);
        // Job 0 used seeds 11 and 12, and job 1 used 13 and 14, hence 11 + 2 * job.
        const DotImage left = LabelPattern(11 + 2 * job);
        const DotImage right = LabelPattern(12 + 2 * job);
        int mismatches = 0;
        for (int y = 0; y < 284; ++y) {
            for (int x = 0; x < 1220; ++x) {
                // Dots outside the left graphic are looked up in the right one at x - 630. For x 5
                // or x 620 the index is negative, Dark returns false, and the dot must be blank.
                // For x 700 the lookup is right.Dark(70).
                const bool expected = (x >= 10 && x < 604) ? left.Dark(x - 10, y) : right.Dark(x - 630, y);
                // Counting mismatches gives one failure message instead of up to 1220 * 284 =
                // 346480.
                mismatches += label.Dot(x, y) != expected;
            }
        }
        EXPECT_EQ(0, mismatches);
    }
}

TEST_F(PrinterLibraryTest, RefusesWhatCannotBeSentAndWritesNothingForIt)
{
    ASSERT_EQ(0, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(1).c_str()));
    HBITMAP bitmap = MakeLabelBitmap(1);
    // Copy counts of 0 and -3 are both refused.
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Print_Out)(0));
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Print_Out)(-3));
    // Darkness 16 is refused, while 10 was accepted in PrintOneLabel.
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Set_Darkness)(16));
    // A quote inside the name would end the quoted name inside GK"..." early.
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Del_Pcx)("a\"b"));
    // A CR LF in the name would start a new command line, here P9, in the stream.
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(0, 0, 594, 284, 0, "bb\r\nP9", bitmap));
    // The fifth argument is accepted as 0 everywhere in these tests and refused as 1.
    EXPECT_EQ(pplb::kBadArgument, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(0, 0, 594, 284, 1, "bb1", bitmap));
    // A null bitmap gets its own code, kBadGraphic, which is different from kBadArgument.
    EXPECT_EQ(pplb::kBadGraphic, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(0, 0, 594, 284, 0, "bb1", nullptr));
    DeleteObject(bitmap);
    PPLB(B_ClosePrn)();
    const std::vector<std::wstring> jobs = printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    // The job file exists because the printer was opened, but every call was refused, so it holds
    // no bytes.
    EXPECT_EQ("", ReadFileBytes(jobs[0]));
}

// A graphic whose copy cannot get its memory, as a large bitmap in a 32-bit process: the call fails
// with its result, no exception reaches the caller, and the library goes on printing.
TEST_F(PrinterLibraryTest, AGraphicThatCannotGetItsMemoryFailsOnlyItsCall)
{
    PrinterFaults faults;
    // 594 * 284 = 168696 pixels, and at 4 bytes each that is 674784; the limit 674783 is one byte
    // short of that.
    faults.memoryLimit = 594 * 284 * 4 - 1;
    printer.Attach(1, faults);
    ASSERT_EQ(0, PPLB(B_CreatePrn)(pplb::kSelectUsbDevice, EmulatedPrinter::DevicePath(1).c_str()));
    EXPECT_EQ(0, PPLB(B_Set_Labwidth)(1220));
    HBITMAP bitmap = MakeLabelBitmap(1);
    EXPECT_EQ(pplb::kNoMemory, PPLB(B_Get_Graphic_ColorBMP_HBitmap)(10, 0, 594, 284, 0, "bb1", bitmap));
    DeleteObject(bitmap);
    PPLB(B_ClosePrn)();
    // Calls() records each call with its arguments and result. The bitmap is shown by its size,
    // and the graphic call is the third call, after B_CreatePrn and B_Set_Labwidth.
    EXPECT_EQ("B_Get_Graphic_ColorBMP_HBitmap(10, 0, 594, 284, 0, \"bb1\", bitmap 594x284) = 6",
              printer.Calls().at(2));

    // Attaching again without faults lets the next label print. The failed job still counts among
    // the 2 jobs, but only one label was printed.
    printer.Attach(1);
    PrintOneLabel(1, 3, 4);
    EXPECT_EQ(2u, printer.Jobs().size());
    EXPECT_EQ(1u, printer.PrintedLabels());
}

TEST_F(PrinterLibraryTest, AnswersTheCallsOfAnIdlePrinter)
{
    // No printer is open here, yet these calls still return their idle answers.
    EXPECT_EQ(0, PPLB(B_GetNetPrinterBufferLen)());
    char response[16];
    memset(response, 'x', sizeof(response));
    EXPECT_EQ(0, PPLB(B_GetPrinterResponse)(response, sizeof(response)));
    EXPECT_EQ('\0', response[0]);
    EXPECT_EQ(0, PPLB(B_Set_Speed)(4));
    EXPECT_EQ(0, PPLB(B_Bar2d_QR)(0, 0, 2, 4, 1, 0, 0, 0, "x"));
    EXPECT_EQ(pplb::kCannotOpen, PPLB(B_CreateNetPort)(1));
    EXPECT_STRNE("", PPLB(B_Get_DLL_Version)(0));
    EXPECT_TRUE(printer.SpoolFolderNames().empty());
    const std::vector<std::string> calls = printer.Calls();
    // All six calls are recorded. B_Set_Speed is the third, and its arguments appear only as
    // "...".
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("B_Set_Speed(...) = 0", calls[2]);
}

// A plain test without the fixture, because the reader works on bytes and never loads the library.
TEST(SpoolReaderTest, RejectsStreamsThatAreNotWholeJobs)
{
    // Graphic "a" is 8 dots by 1 row, so (8 + 7) / 8 = 1 data byte. The 0x80 byte sets its
    // leftmost dot. The cut-short case declares 2 rows but supplies only this one byte.
    const std::string graphic = "GM\"a\",8,1\r\n\x80\r\n";
    struct Case {
        const char* what;
        std::string stream;
    } cases[] = {
        {"no line end", "q1220"},
        {"unknown command", "q1220\r\nX1\r\n"},
        {"graphic data cut short", "q1220\r\nGM\"a\",8,2\r\n\x80\r\n"},
        {"placement of a graphic that is not stored", "q1220\r\nGG0,0,\"a\"\r\nP1\r\n"},
        {"graphic deleted before its placement", "q1220\r\n" + graphic + "GK\"*\"\r\nGG0,0,\"a\"\r\nP1\r\n"},
        {"print without a label width", graphic + "GG0,0,\"a\"\r\nP1\r\n"},
        {"no copies", "q1220\r\n" + graphic + "GG0,0,\"a\"\r\nP0\r\n"},
        {"placed but never printed", "q1220\r\n" + graphic + "GG0,0,\"a\"\r\n"},
        {"bad number", "q12x0\r\n"},
    };
    for (const Case& c : cases) {
        pplbview::SpoolJob job;
        std::string error;
        EXPECT_FALSE(pplbview::ReadSpool(c.stream, job, error)) << c.what;
        // Every rejection must also say why, in a non-empty error.
        EXPECT_NE("", error) << c.what;
    }
    pplbview::SpoolJob job;
    std::string error;
    // The origin R2,1 shifts the graphic placed at 0,0. Its single dark dot lands at (2, 1), and
    // the height 2 is the one-row offset plus the graphic's one row.
    ASSERT_TRUE(pplbview::ReadSpool("q16\r\nR2,1\r\n" + graphic + "GG0,0,\"a\"\r\nP3\r\n", job, error)) << error;
    ASSERT_EQ(1u, job.labels.size());
    EXPECT_TRUE(job.labels[0].Dot(2, 1));
    EXPECT_FALSE(job.labels[0].Dot(3, 1));
    EXPECT_EQ(2, job.labels[0].Height());
}

TEST_F(PrinterLibraryTest, ViewerDrawsEachPrintedLabelAsAPng)
{
    PrintOneLabel(3, 21, 22);
    const std::vector<std::wstring> jobs = printer.Jobs();
    ASSERT_EQ(1u, jobs.size());
    // The folder path ends in a backslash, and that backslash is removed below.
    const std::wstring out = MakeTempFolder(L"pplbview");
    // The folder without its last backslash, which would escape the closing quote.
    std::wstring command = L"\"" + ProgramFolder() + L"PplbView.exe\" \"" + jobs[0] + L"\" \"" +
                           out.substr(0, out.size() - 1) + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it is given the string's own writable
    // buffer and not a constant.
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 60000));
    // Starting from 1 means a GetExitCodeProcess call that fails cannot pass for a success.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, exitCode);

    // Keeps GDI+ started while the PNG is read.
    GdiplusForTest gdiplus;
    // The viewer writes one PNG per label, and three copies still make only label-1.png, which the
    // last check confirms.
    const DotImage drawn = ReadPngDots(out + L"label-1.png");
    ASSERT_EQ(1220, drawn.width);
    ASSERT_EQ(284, drawn.height);
    const DotImage left = LabelPattern(21);
    const DotImage right = LabelPattern(22);
    int mismatches = 0;
    for (int y = 0; y < 284; ++y) {
        for (int x = 0; x < 1220; ++x)
            mismatches += drawn.Dark(x, y) != ((x >= 10 && x < 604) ? left.Dark(x - 10, y) : right.Dark(x - 630, y));
    }
    EXPECT_EQ(0, mismatches);
    EXPECT_FALSE(FileExists(out + L"label-2.png"));
    RemoveFolder(out);
}

}  // namespace
