// ScannerSim.exe: writes answer-sheet JPEGs into a folder as a scanner's software would, for demos,
// benchmarks and by-hand checks of the scan-folder monitor.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <windows.h>
#include <shellapi.h>

#include "ScanFolderWriter.h"

namespace {

// Printed to stderr, with exit code 2, whenever ParseArguments rejects the command line.
const wchar_t kUsage[] =
    L"usage: ScannerSim.exe --folder <folder> [--pages N] [--ppm pages-per-minute] [--prefix scan_]\n"
    L"                      [--first N] [--digits 4] [--extension jpg|jpeg] [--mode rename|pieces]\n"
    L"                      [--pieces 3] [--piece-pause ms] [--dpi 200] [--size-kb 200]\n"
    L"Pages come in pairs: front and back of one sheet. In rename mode each page is written as\n"
    L"<name>.tmp.jpg and renamed to <name>.jpg; in pieces mode it is written under <name>.jpg in\n"
    L"several pieces with pauses between them. The page's size is steered by scanner grain and\n"
    L"cannot go below what the drawing alone takes (about 200 KB at 200 dpi).\n";

// Each option takes a value, so the arguments after the program name come in name/value pairs. A
// name without a value, an unknown name, or a --mode other than rename or pieces rejects the whole
// line. _wtoi and _wtof give 0 for text that is not a number, and Run then refuses out-of-range
// values such as --digits 0.
bool ParseArguments(int count, wchar_t** arguments, ScanJob& job)
{
    for (int i = 1; i < count; ++i) {
        const std::wstring name = arguments[i];
        if (i + 1 >= count)
            return false;
        const wchar_t* value = arguments[++i];
        if (name == L"--folder")
            job.folder = value;
        else if (name == L"--pages")
            job.pages = _wtoi(value);
        else if (name == L"--ppm")
            job.pagesPerMinute = _wtof(value);
        else if (name == L"--prefix")
            job.prefix = value;
        else if (name == L"--first")
            job.firstPage = _wtoi(value);
        else if (name == L"--extension")
            job.extension = value;
        else if (name == L"--digits")
            job.digits = _wtoi(value);
        else if (name == L"--pieces")
            job.pieces = _wtoi(value);
        else if (name == L"--piece-pause")
            job.piecePauseMs = static_cast<DWORD>(_wtoi(value));
        else if (name == L"--dpi")
            job.dpi = _wtoi(value);
        else if (name == L"--size-kb")
            job.targetBytes = static_cast<size_t>(_wtoi(value)) * 1024;
        else if (name == L"--mode" && std::wstring(value) == L"rename")
            job.delivery = ScanDelivery::RenameWhenComplete;
        else if (name == L"--mode" && std::wstring(value) == L"pieces")
            job.delivery = ScanDelivery::WriteInPieces;
        else
            return false;
    }
    // Only the folder is required; every other setting keeps its ScanJob default.
    return !job.folder.empty();
}

}  // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    ScanJob job;
    const bool parsed = arguments && ParseArguments(count, arguments, job);
    // The values have already been copied into the job's strings, so the array can be freed before
    // the run starts.
    LocalFree(arguments);
    if (!parsed) {
        fwprintf(stderr, L"%s", kUsage);
        return 2;
    }

    CScanFolderWriter writer(job);
    // Prints seconds since the first page, then the sheet, side, path and size; the flush lets a
    // piped reader see each page as it lands.
    writer.SetPageCallback([](const ScannedPage& page) {
        wprintf(L"%8.3f s  sheet %d %s  %s  %u bytes\n", page.completedSeconds, page.sheet,
                page.front ? L"front" : L"back ", page.path.c_str(), static_cast<unsigned>(page.bytes));
        fflush(stdout);
    });
    if (!writer.Run()) {
        fwprintf(stderr, L"ScannerSim: %s\n", writer.Error().c_str());
        // Exit code 1 means a failed run, 2 means bad arguments and 0 means every page was
        // written.
        return 1;
    }
    return 0;
}
