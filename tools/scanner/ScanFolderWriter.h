// Writes answer-sheet pages into a folder the way a scanner's software does: one JPEG per side,
// named by a prefix and a running number ("scan_0001.jpg"), front and back of a sheet one after
// the other, at a set pace. A page appears either under a temporary name "<name>.tmp.jpg" that is
// renamed to "<name>.jpg" when the file is complete, or under its final name, written in pieces
// with pauses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

class CAnswerSheetPage;

enum class ScanDelivery {
    RenameWhenComplete,
    WriteInPieces,
};

struct ScanJob {
    std::wstring folder;  // must exist
    std::wstring prefix = L"scan_";
    int firstPage = 1;  // running number of the first page; sheets follow from it (pages 2n-1, 2n)
    int digits = 4;
    std::wstring extension = L"jpg";  // or "jpeg", as some scanner software names its files
    int pages = 2;
    double pagesPerMinute = 60;
    ScanDelivery delivery = ScanDelivery::RenameWhenComplete;
    int pieces = 3;           // WriteInPieces only
    DWORD piecePauseMs = 50;  // WriteInPieces only
    int dpi = 200;
    // Each file's size, roughly (within about a tenth); never below what the drawing alone takes
    // (about 200 KB at 200 dpi, 85 KB at 100 dpi).
    size_t targetBytes = 200 * 1024;
};

struct ScannedPage {
    std::wstring path;
    int page = 0;
    int sheet = 0;
    bool front = true;
    size_t bytes = 0;
    double completedSeconds = 0;  // when it was complete under its final name, from the start of the run
};

class CScanFolderWriter {
public:
    explicit CScanFolderWriter(const ScanJob& job);

    // Called on the writing thread as soon as each page is complete under its final name.
    void SetPageCallback(std::function<void(const ScannedPage&)> callback) { m_callback = std::move(callback); }

    // Writes the pages: page k (from 0) is complete at k * 60 / pagesPerMinute seconds after the
    // first, unless drawing it takes longer (a few threads draw ahead of the writing). False on the
    // first failure; Error() says what failed.
    bool Run();

    const std::vector<ScannedPage>& Pages() const { return m_pages; }
    const std::wstring& Error() const { return m_error; }
    // "<prefix><number>" without the extension.
    std::wstring BaseName(int page) const;

private:
    class PageQueue;

    int CalibrateGrain(const CAnswerSheetPage& sheets, int page) const;
    bool Deliver(const std::wstring& base, const std::string& jpeg);
    bool WriteFileBytes(const std::wstring& path, const std::string& bytes, int pieces, DWORD pauseMs);
    double Seconds() const;
    bool Fail(const std::wstring& what);

    ScanJob m_job;
    std::function<void(const ScannedPage&)> m_callback;
    std::vector<ScannedPage> m_pages;
    std::wstring m_error;
    LARGE_INTEGER m_start = {};
    LARGE_INTEGER m_frequency = {};
};
