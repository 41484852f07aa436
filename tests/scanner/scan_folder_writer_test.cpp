// The scanner stand-in writes pages that the monitor and the packer can take: names with a prefix
// and a running number, JPEGs that GDI+ decodes at the page's size, fronts and backs in pairs, a
// file that is never seen half-written under its final name when renamed (and is seen so when
// written in pieces), and the pace that was asked for.
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "GdiplusSession.h"
#include "ScanFolderWriter.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

// Watches the folder while the writer runs and keeps, for every name, each size it was seen with.
class FolderWatcher {
public:
    explicit FolderWatcher(const std::wstring& folder) : m_folder(folder), m_thread([this] { Watch(); }) {}
    ~FolderWatcher() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::map<std::wstring, std::vector<ULONGLONG>>& Seen() const { return m_seen; }

private:
    void Watch()
    {
        while (!m_stop) {
            WIN32_FIND_DATAW entry;
            HANDLE search = FindFirstFileW((m_folder + L"*.jpg").c_str(), &entry);
            if (search != INVALID_HANDLE_VALUE) {
                do {
                    const ULONGLONG size = (static_cast<ULONGLONG>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
                    auto& sizes = m_seen[entry.cFileName];
                    if (sizes.empty() || sizes.back() != size)
                        sizes.push_back(size);
                } while (FindNextFileW(search, &entry));
                FindClose(search);
            }
            Sleep(5);
        }
    }

    std::wstring m_folder;
    std::atomic<bool> m_stop{false};
    std::map<std::wstring, std::vector<ULONGLONG>> m_seen;
    std::thread m_thread;
};

struct Decoded {
    bool ok = false;
    UINT width = 0, height = 0;
};

Decoded Decode(const std::wstring& path)
{
    GdiplusSession gdiplus;
    Decoded result;
    Gdiplus::Bitmap bitmap(path.c_str());
    result.ok = bitmap.GetLastStatus() == Gdiplus::Ok;
    if (result.ok) {
        result.width = bitmap.GetWidth();
        result.height = bitmap.GetHeight();
    }
    return result;
}

class ScanFolderWriterTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = MakeTempFolder(L"scanner_test"); }
    void TearDown() override { RemoveFolder(m_folder); }

    ScanJob SmallJob(ScanDelivery delivery) const
    {
        ScanJob job;
        job.folder = m_folder;
        job.pages = 4;
        job.pagesPerMinute = 240;  // one page every 250 ms
        job.delivery = delivery;
        job.dpi = 100;
        job.targetBytes = 100 * 1024;
        job.pieces = 4;
        job.piecePauseMs = 40;
        return job;
    }

    // Names, pairs, JPEG validity, size and pace of a finished run of SmallJob.
    void CheckRun(const CScanFolderWriter& writer, const ScanJob& job)
    {
        const auto& pages = writer.Pages();
        ASSERT_EQ(static_cast<size_t>(job.pages), pages.size());
        const double interval = 60.0 / job.pagesPerMinute;
        for (size_t k = 0; k < pages.size(); ++k) {
            const ScannedPage& page = pages[k];
            wchar_t name[32];
            _snwprintf(name, 31, L"scan_%04d.jpg", static_cast<int>(k) + 1);
            name[31] = 0;
            EXPECT_EQ(m_folder + name, page.path);
            EXPECT_EQ(static_cast<int>(k) / 2 + 1, page.sheet);
            EXPECT_EQ(k % 2 == 0, page.front);

            const std::string bytes = ReadFileBytes(page.path);
            ASSERT_EQ(page.bytes, bytes.size()) << page.path.c_str();
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ("\xFF\xD8", bytes.substr(0, 2));
            EXPECT_EQ("\xFF\xD9", bytes.substr(bytes.size() - 2));
            EXPECT_NEAR(static_cast<double>(job.targetBytes), static_cast<double>(bytes.size()), job.targetBytes * 0.25);
            const Decoded decoded = Decode(page.path);
            EXPECT_TRUE(decoded.ok) << "GDI+ does not decode " << bytes.size() << " bytes";
            EXPECT_EQ(827u, decoded.width);
            EXPECT_EQ(1169u, decoded.height);

            // Never early, however busy the machine.
            EXPECT_GE(page.completedSeconds, k * interval - 0.02) << k;
        }
        EXPECT_FALSE(FileExists(m_folder + L"scan_0005.jpg"));
    }

    // Whether every page of the run was complete within 0.2 s of its due time (the next page is
    // drawn while the previous one waits).
    static bool OnPace(const CScanFolderWriter& writer, const ScanJob& job, std::wstring* lateness)
    {
        const double interval = 60.0 / job.pagesPerMinute;
        bool onPace = true;
        for (size_t k = 0; k < writer.Pages().size(); ++k) {
            const double late = writer.Pages()[k].completedSeconds - k * interval;
            *lateness += L" " + std::to_wstring(static_cast<int>(late * 1000)) + L" ms";
            onPace = onPace && late <= 0.2;
        }
        return onPace;
    }

    std::wstring m_folder;
};

TEST_F(ScanFolderWriterTest, RenamedPagesAreNeverSeenHalfWritten)
{
    const ScanJob job = SmallJob(ScanDelivery::RenameWhenComplete);
    CScanFolderWriter writer(job);
    FolderWatcher watcher(m_folder);
    ASSERT_TRUE(writer.Run()) << writer.Error().c_str();
    Sleep(30);
    watcher.Stop();

    CheckRun(writer, job);
    for (const auto& page : writer.Pages()) {
        const std::wstring name = page.path.substr(m_folder.size());
        const auto seen = watcher.Seen().find(name);
        ASSERT_NE(watcher.Seen().end(), seen) << "never saw the file";
        EXPECT_EQ((std::vector<ULONGLONG>{page.bytes}), seen->second) << "seen with another size under its final name";
        const std::wstring temporary = name.substr(0, name.size() - 4) + L".tmp.jpg";
        EXPECT_FALSE(FileExists(m_folder + temporary));
    }
}

// Other work on the machine can hold up one run's pages on its own; a writer that drifts from its
// schedule is late in every run. So the pace must hold in one of three runs.
TEST_F(ScanFolderWriterTest, PagesAreLateOnlyByALittle)
{
    std::wstring lateness;
    bool onPace = false;
    for (int attempt = 0; attempt < 3 && !onPace; ++attempt) {
        ScanJob job = SmallJob(ScanDelivery::RenameWhenComplete);
        job.folder = m_folder + L"run" + std::to_wstring(attempt) + L"\\";
        ASSERT_TRUE(CreateDirectoryW(job.folder.c_str(), nullptr));
        CScanFolderWriter writer(job);
        ASSERT_TRUE(writer.Run()) << writer.Error().c_str();
        ASSERT_EQ(static_cast<size_t>(job.pages), writer.Pages().size());
        lateness += L" |";
        onPace = OnPace(writer, job, &lateness);
    }
    EXPECT_TRUE(onPace) << "each page's lateness, run by run:" << Ansi(lateness);
}

TEST_F(ScanFolderWriterTest, PagesWrittenInPiecesGrowUnderTheirFinalName)
{
    const ScanJob job = SmallJob(ScanDelivery::WriteInPieces);
    CScanFolderWriter writer(job);
    FolderWatcher watcher(m_folder);
    ASSERT_TRUE(writer.Run()) << writer.Error().c_str();
    Sleep(30);
    watcher.Stop();

    CheckRun(writer, job);
    for (const auto& page : writer.Pages()) {
        const auto seen = watcher.Seen().find(page.path.substr(m_folder.size()));
        ASSERT_NE(watcher.Seen().end(), seen);
        EXPECT_GE(seen->second.size(), 3u) << "the file was not seen growing";
        EXPECT_EQ(page.bytes, seen->second.back());
    }
    for (const auto& entry : watcher.Seen())
        EXPECT_EQ(std::wstring::npos, entry.first.find(L".tmp.")) << "no temporary name when written in pieces";
}

TEST_F(ScanFolderWriterTest, FullSizePageAndOtherNaming)
{
    ScanJob job;
    job.folder = m_folder.substr(0, m_folder.size() - 1);  // without the final "\"
    job.prefix = L"img";
    job.digits = 5;
    job.extension = L"jpeg";
    job.firstPage = 3;
    job.pages = 2;
    job.pagesPerMinute = 600;
    CScanFolderWriter writer(job);
    ASSERT_TRUE(writer.Run()) << writer.Error().c_str();

    const auto& pages = writer.Pages();
    ASSERT_EQ(2u, pages.size());
    EXPECT_EQ(m_folder + L"img00003.jpeg", pages[0].path);
    EXPECT_EQ(m_folder + L"img00004.jpeg", pages[1].path);
    EXPECT_FALSE(FileExists(m_folder + L"img00003.tmp.jpeg"));
    EXPECT_EQ(2, pages[0].sheet);
    EXPECT_TRUE(pages[0].front);
    EXPECT_FALSE(pages[1].front);
    for (const auto& page : pages) {
        // A4 at 200 dpi in the size that scans of this kind have.
        EXPECT_GE(page.bytes, 160u * 1024) << page.path.c_str();
        EXPECT_LE(page.bytes, 240u * 1024) << page.path.c_str();
        const Decoded decoded = Decode(page.path);
        EXPECT_TRUE(decoded.ok);
        EXPECT_EQ(1654u, decoded.width);
        EXPECT_EQ(2338u, decoded.height);
    }
}

TEST_F(ScanFolderWriterTest, MissingFolderIsReported)
{
    ScanJob job;
    job.folder = m_folder + L"missing";
    CScanFolderWriter writer(job);
    EXPECT_FALSE(writer.Run());
    EXPECT_FALSE(writer.Error().empty());
    EXPECT_TRUE(writer.Pages().empty());
}

}  // namespace
