/*
 * Writes a numbered series of answer-sheet JPEGs into a folder at a steady pace. Run checks the
 * job, starts GDI+ and draws the shared sheet parts once. It then searches for one grain for
 * fronts and one for backs, so that files come near the wanted size. A PageQueue of worker threads
 * draws pages ahead while the writing thread takes them in page order, sleeps until each one is
 * due and delivers it. Each written page goes into m_pages and to the callback, and the first
 * failure ends the run with its text stored by Fail.
 */
#include "ScanFolderWriter.h"

#include <stdio.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "AnswerSheetPage.h"
#include "GdiplusSession.h"

namespace {

const int kMostGrain = 40;
// Pages drawn ahead of the one being written, at most.
const int kLookahead = 8;

// Closes the handle on every return from WriteFileBytes, so the file is closed before Deliver
// renames it.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle()
    {
        if (IsValid())
            CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

}  // namespace

CScanFolderWriter::CScanFolderWriter(const ScanJob& job) : m_job(job)
{
    // Adds a separator so that folder plus BaseName forms a path: "C:\scans" becomes "C:\scans\".
    if (!m_job.folder.empty() && m_job.folder.back() != L'\\' && m_job.folder.back() != L'/')
        m_job.folder += L'\\';
    QueryPerformanceFrequency(&m_frequency);
}

std::wstring CScanFolderWriter::BaseName(int page) const
{
    wchar_t number[32];
    // The width is a minimum and longer numbers are not cut: with digits 4, page 7 gives "0007"
    // and page 12345 gives "12345". The forced terminator covers a result that fills the buffer.
    _snwprintf(number, 31, L"%0*d", m_job.digits, page);
    number[31] = 0;
    return m_job.prefix + number;
}

double CScanFolderWriter::Seconds() const
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
}

bool CScanFolderWriter::Fail(const std::wstring& what)
{
    m_error = what;
    return false;
}

// The grain that brings a page nearest to the wanted size; pages of the same side are alike.
int CScanFolderWriter::CalibrateGrain(const CAnswerSheetPage& sheets, int page) const
{
    // Binary search over grains 0 to 40, starting at 20, which assumes that more grain gives a
    // larger file. It keeps the closest grain seen and stops once a file is within a twelfth of
    // the target, which for 204800 bytes means within 17066 bytes. It returns -1 when drawing
    // fails.
    int low = 0, high = kMostGrain, best = 0;
    size_t bestDistance = static_cast<size_t>(-1);
    while (low <= high) {
        const int grain = (low + high) / 2;
        std::string jpeg;
        if (!sheets.RenderJpeg(CAnswerSheetPage::SideOfPage(page, grain), jpeg))
            return -1;
        const size_t distance = jpeg.size() > m_job.targetBytes ? jpeg.size() - m_job.targetBytes
                                                                : m_job.targetBytes - jpeg.size();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = grain;
        }
        if (distance * 12 < m_job.targetBytes)
            break;
        if (jpeg.size() < m_job.targetBytes)
            low = grain + 1;
        else
            high = grain - 1;
    }
    return best;
}

// Pages drawn by a few threads ahead of the writer, handed over in page order.
class CScanFolderWriter::PageQueue {
public:
    PageQueue(const CAnswerSheetPage& sheets, int firstPage, int pages, int frontGrain, int backGrain)
        : m_sheets(sheets), m_firstPage(firstPage), m_pages(pages), m_frontGrain(frontGrain), m_backGrain(backGrain)
    {
        const unsigned cores = std::thread::hardware_concurrency();
        // Up to two cores give one drawer; otherwise it is one fewer than the cores, at most four.
        // So 3 cores give 2 threads, 8 give 4, and 0 gives 1.
        const unsigned threads = cores > 2 ? (cores - 1 < 4 ? cores - 1 : 4) : 1;
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Draw(); });
    }
    // Joins the drawers before the members they use go away; a drawer that is in the middle of a
    // page finishes it first.
    ~PageQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }
    PageQueue(const PageQueue&) = delete;
    PageQueue& operator=(const PageQueue&) = delete;

    // Waits for page k (from 0); false when it could not be drawn.
    bool Take(int k, std::string& jpeg)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Pages can finish out of order, so the writer waits for its own k.
        m_changed.wait(lock, [&] { return m_done.count(k) > 0; });
        auto done = m_done.find(k);
        const bool ok = done->second.first;
        jpeg.swap(done->second.second);
        m_done.erase(done);
        // Advancing m_taken widens the lookahead window, which is why waiting drawers are woken
        // here.
        m_taken = k + 1;
        m_changed.notify_all();
        return ok;
    }

private:
    void Draw()
    {
        for (;;) {
            int k;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // A drawer sleeps while m_next is kLookahead or more past the first page not yet
                // taken: with nothing taken, pages 0 to 7 may be drawn.
                m_changed.wait(lock, [&] { return m_stop || m_next >= m_pages || m_next < m_taken + kLookahead; });
                if (m_stop || m_next >= m_pages)
                    return;
                k = m_next++;
            }
            const int page = m_firstPage + k;
            const int grain = page % 2 == 1 ? m_frontGrain : m_backGrain;
            std::string jpeg;
            // Drawing happens outside the lock. A failure is stored as well, so Take for this page
            // returns false instead of waiting forever.
            const bool ok = m_sheets.RenderJpeg(CAnswerSheetPage::SideOfPage(page, grain), jpeg);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done[k] = std::make_pair(ok, std::move(jpeg));
            }
            m_changed.notify_all();
        }
    }

    const CAnswerSheetPage& m_sheets;
    const int m_firstPage, m_pages, m_frontGrain, m_backGrain;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;
    int m_taken = 0;
    bool m_stop = false;
    std::map<int, std::pair<bool, std::string>> m_done;
    std::vector<std::thread> m_threads;
};

bool CScanFolderWriter::Run()
{
    m_pages.clear();
    m_error.clear();
    if (m_job.pages < 0 || m_job.pagesPerMinute <= 0 || m_job.dpi < 50 || m_job.digits < 1 || m_job.digits > 9)
        return Fail(L"bad job settings");
    const DWORD attributes = GetFileAttributesW(m_job.folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail(L"no such folder: " + m_job.folder);
    // Declared before sheets and queue, so GDI+ stays started until the drawing threads have been
    // joined.
    GdiplusSession gdiplus;
    if (!gdiplus.IsStarted())
        return Fail(L"GDI+ does not start");
    const CAnswerSheetPage sheets(m_job.dpi);
    if (!sheets.IsReady())
        return Fail(L"GDI+ cannot draw the page");
    // Fronts and backs differ in size; each side gets its own grain.
    int frontGrain = -1, backGrain = -1;
    // Both grains come from one sheet: firstPage 4 calibrates front 5 and back 6. The back is
    // calibrated on a second thread at the same time.
    const int firstFront = m_job.firstPage % 2 == 1 ? m_job.firstPage : m_job.firstPage + 1;
    std::thread backs([&] { backGrain = CalibrateGrain(sheets, firstFront + 1); });
    frontGrain = CalibrateGrain(sheets, firstFront);
    backs.join();
    if (frontGrain < 0 || backGrain < 0)
        return Fail(L"GDI+ cannot draw or encode the page");

    const double interval = 60.0 / m_job.pagesPerMinute;
    // Declared after sheets, so its destructor joins the drawers before sheets is destroyed, on
    // early returns too.
    PageQueue queue(sheets, m_job.firstPage, m_job.pages, frontGrain, backGrain);
    for (int k = 0; k < m_job.pages; ++k) {
        const int page = m_job.firstPage + k;
        // Used only for its sheet and front flag, so the grain passed here does not matter.
        const AnswerSheetSide side = CAnswerSheetPage::SideOfPage(page, 0);
        std::string jpeg;
        if (!queue.Take(k, jpeg))
            return Fail(L"GDI+ cannot draw or encode page " + std::to_wstring(page));
        // The run's clock starts when its first page is ready.
        if (k == 0)
            QueryPerformanceCounter(&m_start);

        // The page is complete at its due time; in pieces, its last piece lands then.
        double due = k * interval;
        if (m_job.delivery == ScanDelivery::WriteInPieces && m_job.pieces > 1)
            due -= (m_job.pieces - 1) * m_job.piecePauseMs / 1000.0;
        const double wait = due - Seconds();
        // A late page is written at once; due times stay at k times interval, so the pages after
        // it may follow without waiting.
        if (wait > 0)
            Sleep(static_cast<DWORD>(wait * 1000));

        const std::wstring base = BaseName(page);
        if (!Deliver(base, jpeg))
            return false;
        ScannedPage written;
        written.path = m_job.folder + base + L"." + m_job.extension;
        written.page = page;
        written.sheet = side.sheet;
        written.front = side.front;
        written.bytes = jpeg.size();
        written.completedSeconds = Seconds();
        m_pages.push_back(written);
        if (m_callback)
            m_callback(written);
    }
    return true;
}

bool CScanFolderWriter::Deliver(const std::wstring& base, const std::string& jpeg)
{
    // In rename mode the page is completed as "<base>.tmp.<ext>" and then moved over any older
    // file, so the final name only appears once the file is whole.
    const std::wstring final = m_job.folder + base + L"." + m_job.extension;
    if (m_job.delivery == ScanDelivery::WriteInPieces)
        return WriteFileBytes(final, jpeg, m_job.pieces, m_job.piecePauseMs);
    const std::wstring temporary = m_job.folder + base + L".tmp." + m_job.extension;
    if (!WriteFileBytes(temporary, jpeg, 1, 0))
        return false;
    if (!MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING))
        return Fail(L"cannot rename " + temporary + L" (error " + std::to_wstring(GetLastError()) + L")");
    return true;
}

bool CScanFolderWriter::WriteFileBytes(const std::wstring& path, const std::string& bytes, int pieces, DWORD pauseMs)
{
    // CREATE_ALWAYS empties a file left from an earlier run, and FILE_SHARE_READ lets a reader
    // open the file while pieces are still arriving.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return Fail(L"cannot create " + path + L" (error " + std::to_wstring(GetLastError()) + L")");
    if (pieces < 1)
        pieces = 1;
    // Piece size is rounded up: 200000 bytes in 3 pieces are written as 66667, 66667 and 66666. An
    // empty input gives an empty file.
    const size_t pieceSize = (bytes.size() + pieces - 1) / pieces;
    bool ok = true;
    for (size_t offset = 0; ok && offset < bytes.size(); offset += pieceSize) {
        if (offset > 0 && pauseMs > 0)
            Sleep(pauseMs);
        const DWORD size = static_cast<DWORD>(bytes.size() - offset < pieceSize ? bytes.size() - offset : pieceSize);
        DWORD written = 0;
        ok = WriteFile(file.Get(), bytes.data() + offset, size, &written, nullptr) && written == size;
    }
    if (!ok)
        return Fail(L"cannot write " + path);
    return true;
}
