// Unpacking label archives: what is written where, what is refused, and that nothing ever lands
// outside the target folder, also for damaged archives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>

#include <windows.h>

#include "ExtractZip.h"
#include "TestFiles.h"
#include "TestText.h"
#include "ZipBuilder.h"

namespace {

// Compared before and after extracting, so any change ExtractZip makes to the process's current
// directory shows up.
std::wstring CurrentFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

// Every file and folder below folder (ending in "\"), as relative paths; folders end in "\".
void ListTree(const std::wstring& folder, const std::wstring& prefix, std::map<std::wstring, std::string>& out)
{
    WIN32_FIND_DATAW entry;
    // If the folder is missing or cannot be searched, out stays as it was.
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders are keyed with an empty value, so an empty folder still appears when trees
            // are compared.
            out[prefix + name + L"\\"] = "";
            ListTree(folder + name + L"\\", prefix + name + L"\\", out);
        } else {
            // Files map to their whole contents, so a comparison checks the bytes as well as the
            // names.
            out[prefix + name] = ReadFileBytes(folder + name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// The map keeps paths sorted, so two trees compare equal exactly when they hold the same names and
// contents.
std::map<std::wstring, std::string> Tree(const std::wstring& folder)
{
    std::map<std::wstring, std::string> tree;
    ListTree(folder, L"", tree);
    return tree;
}

// A sandbox folder holding the archive and the target folder "target\"; anything else that
// appears in it came from an entry that escaped.
class UnzipSandbox {
public:
    // The target exists before any extraction, because ExtractZip fails on a missing target
    // folder, as the second test shows.
    UnzipSandbox() : m_folder(MakeTempFolder(L"unzip")) { CreateDirectoryW(Target().c_str(), nullptr); }
    // Each sandbox removes its own folder, so nothing one case writes is seen by the next.
    ~UnzipSandbox() { RemoveFolder(m_folder); }

    std::wstring Folder() const { return m_folder; }
    std::wstring Target() const { return m_folder + L"target\\"; }
    std::wstring Archive() const { return m_folder + L"labels.zip"; }

    UnzipResult Extract(const std::string& archive, unsigned long long limit = kExtractZipMaxTotalBytes)
    {
        // labels.zip is overwritten on every call, so one sandbox can unpack many archives in
        // turn.
        WriteFileBytes(Archive(), archive);
        return ExtractZip(Archive(), Target(), limit);
    }

    // What lies in the sandbox besides the archive and the target.
    std::vector<std::wstring> Escaped() const
    {
        std::vector<std::wstring> escaped;
        // 7 is the length of "target\", so the target itself and everything under it pass; every
        // other path, folders included, is reported.
        for (const auto& item : Tree(m_folder)) {
            if (item.first != L"labels.zip" && item.first.compare(0, 7, L"target\\") != 0)
                escaped.push_back(item.first);
        }
        return escaped;
    }

private:
    std::wstring m_folder;
};

std::string Gbk(const std::wstring& text)
{
    // The first call measures the text including its terminating null, so the string is sized one
    // byte shorter, and the second call fills it.
    const int length = WideCharToMultiByte(936, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(length - 1, '\0');
    WideCharToMultiByte(936, 0, text.c_str(), -1, &out[0], length, nullptr, nullptr);
    return out;
}

// The entry's name is not flagged as UTF-8, so its bytes stand in the reader's code page.
ZipEntry File(const std::string& name, const std::string& data, bool deflate = false)
{
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.deflate = deflate;
    return entry;
}

// One row of the table: entries are built into an archive, damage (if set) edits those bytes, and
// before is written into the target first. ExtractZip must then return expected and leave exactly
// target.
struct UnzipCase {
    const char* what;
    std::vector<ZipEntry> entries;
    UnzipResult expected;
    std::map<std::wstring, std::string> target;  // the target folder afterwards; folders end in "\"
    std::function<void(std::string&)> damage;
    std::map<std::wstring, std::string> before;  // files in the target beforehand
};

TEST(ExtractZipTest, WritesSafeEntriesAndLeavesOutEveryNameThatLeavesTheTarget)
{
    ZipEntry chinese = File(Utf8(L"标签/二维码1.png"), "qr1");
    chinese.utf8Name = true;
    // Thai: outside the ANSI code page.
    ZipEntry thai = File(Utf8(L"ป้าย_01.png"), "th");
    thai.utf8Name = true;
    // Flagged as UTF-8, but 0xC3 opens a two-byte sequence and '(' cannot continue it.
    ZipEntry badUtf8 = File("label_\xC3(.png", "E");
    badUtf8.utf8Name = true;
    // Used by the deflated case meant to need several reads.
    const std::string big(70000, 'z');
    const UnzipResult kUnpacked = UnzipResult::Unpacked;
    const UnzipResult kLeftOut = UnzipResult::EntriesLeftOut;
    const UnzipResult kFailed = UnzipResult::Failed;
    const UnzipCase cases[] = {
        {"files in folders that have no entries of their own",
         {File("a.png", "A"), File("sub/b.png", "B"), File("sub\\deep\\c.png", "C")},
         kUnpacked,
         {{L"a.png", "A"}, {L"sub\\", ""}, {L"sub\\b.png", "B"}, {L"sub\\deep\\", ""}, {L"sub\\deep\\c.png", "C"}}},
        {"folder entries with either separator",
         {File("empty/", ""), File("dir\\", ""), File("dir\\x.png", "X")},
         kUnpacked,
         {{L"empty\\", ""}, {L"dir\\", ""}, {L"dir\\x.png", "X"}}},
        {"folder entries that name nothing or cannot be made are passed over",
         {File("./", ""), File("/", ""), File(".\\", ""), File(".", ""), File("../", ""), File("nul/", ""),
          File("x", "file"), File("x/", ""), File("a.png", "A")},
         kUnpacked,
         {{L"x", "file"}, {L"a.png", "A"}}},
        {"a name written twice keeps the first and is left out",
         {File("a.png", "first"), File("b.png", "B"), File("a.png", "second"), File("./b.png", "again")},
         kLeftOut,
         {{L"a.png", "first"}, {L"b.png", "B"}}},
        {"names that differ only in letter case are one file",
         {File("label_01.png", "1"), File("LABEL_01.PNG", "2"), File("sub/x.png", "X"), File("SUB/X.png", "Y")},
         kLeftOut,
         {{L"label_01.png", "1"}, {L"sub\\", ""}, {L"sub\\x.png", "X"}}},
        {"deflated entries across several reads", {File("big.png", big, true), File("small.png", "s", true)},
         kUnpacked, {{L"big.png", big}, {L"small.png", "s"}}},
        {"'..' with a forward slash",
         {File("../evil.png", "E"), File("sub/../../evil.png", "E"), File("ok.png", "O")},
         kLeftOut,
         {{L"ok.png", "O"}}},
        {"'..' with a backslash",
         {File("..\\evil.png", "E"), File("sub\\..\\..\\evil.png", "E"), File("a/..\\b.png", "E")},
         kLeftOut,
         {}},
        {"'..' that would stay inside is still refused", {File("sub/../inside.png", "I")}, kLeftOut, {}},
        {"absolute names",
         {File("/ombi_abs.png", "E"), File("\\ombi_abs.png", "E"), File("//server/share/x.png", "E")},
         kLeftOut,
         {}},
        {"drive letters", {File("C:ombi_drive.png", "E"), File("C:\\ombi_drive.png", "E"), File("z:/x.png", "E")},
         kLeftOut, {}},
        {"alternate data streams", {File("a.png:hidden", "E"), File("a.png::$DATA", "E"), File("a.png", "A")},
         kLeftOut, {{L"a.png", "A"}}},
        {"names Windows would change or take as a device",
         {File("CON", "E"), File("sub/nul.png", "E"), File("com1.png", "E"), File("a.png.", "E"), File("...", "E"),
          File("b .", "E"), File("c.png ", "E"), File("q?.png", "E")},
         kLeftOut,
         {}},
        {"names that are not valid text in their code page", {File("label_\xFF.png", "E"), badUtf8, File("ok.png", "O")},
         kLeftOut, {{L"ok.png", "O"}}},
        {"a Chinese name marked UTF-8", {chinese}, kUnpacked,
         {{L"标签\\", ""}, {L"标签\\二维码1.png", "qr1"}}},
        {"a Chinese name in the ANSI code page", {File(Gbk(L"二维码2.png"), "qr2")}, kUnpacked,
         {{L"二维码2.png", "qr2"}}},
        {"a name outside the ANSI code page", {thai}, kUnpacked, {{L"ป้าย_01.png", "th"}}},
        {"an existing file is replaced", {File("a.png", "new")}, kUnpacked, {{L"a.png", "new"}}, nullptr,
         {{L"a.png", "old"}}},
        {"an empty archive", {}, kUnpacked, {}},
        {"an entry that cannot be written is left out, the others are written",
         {File("x", "file"), File("x/y.png", "Y"), File("z.png", "Z")},
         kLeftOut,
         {{L"x", "file"}, {L"z.png", "Z"}}},
        {"a truncated archive", {File("a.png", "A"), File("b.png", "B")}, kFailed, {},
         [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"data that fails its check is not left behind", {File("a.png", "AAAA"), File("b.png", "B")}, kFailed, {},
         [](std::string& bytes) { bytes[30 + 5] = 'x'; }},
    };

    // Taken once and compared after every case.
    const std::wstring currentFolder = CurrentFolder();
    for (const UnzipCase& c : cases) {
        SCOPED_TRACE(c.what);
        UnzipSandbox sandbox;
        for (const auto& file : c.before)
            WriteFileBytes(sandbox.Target() + file.first, file.second);
        std::string archive = BuildZip(c.entries);
        // In the damaged-data case, byte 35 is 30 header bytes plus the 5-byte name "a.png", so it
        // is the first byte of "AAAA". The data no longer matches its CRC, and the empty expected
        // target means neither a.png nor b.png may remain.
        if (c.damage)
            c.damage(archive);
        // Cast to int so a mismatch prints numbers rather than enum bytes.
        EXPECT_EQ(static_cast<int>(c.expected), static_cast<int>(sandbox.Extract(archive)));
        EXPECT_EQ(c.target, Tree(sandbox.Target()));
        // Catches any write outside the target, even one whose name matches no expected file.
        EXPECT_TRUE(sandbox.Escaped().empty());
        EXPECT_EQ(currentFolder, CurrentFolder());
    }
    // These names are checked outside the sandbox; C:ombi_drive.png is relative to drive C's
    // current folder.
    EXPECT_FALSE(FileExists(L"C:\\ombi_abs.png"));
    EXPECT_FALSE(FileExists(L"\\ombi_abs.png"));
    EXPECT_FALSE(FileExists(L"C:ombi_drive.png"));
}

TEST(ExtractZipTest, FindsTheArchiveWithZipAddedAndNeedsAnExistingTarget)
{
    UnzipSandbox sandbox;
    WriteFileBytes(sandbox.Archive(), BuildZip({File("a.png", "A")}));
    // The path without ".zip" must still find labels.zip.
    EXPECT_TRUE(ExtractZip(sandbox.Folder() + L"labels", sandbox.Target()) == UnzipResult::Unpacked);
    EXPECT_EQ("A", ReadFileBytes(sandbox.Target() + L"a.png"));

    // A missing archive, a target that was never created and an empty path each give Failed.
    EXPECT_TRUE(ExtractZip(sandbox.Folder() + L"missing.zip", sandbox.Target()) == UnzipResult::Failed);
    EXPECT_TRUE(ExtractZip(sandbox.Archive(), sandbox.Folder() + L"no such folder") == UnzipResult::Failed);
    EXPECT_TRUE(ExtractZip(L"", sandbox.Target()) == UnzipResult::Failed);
}

TEST(ExtractZipTest, StopsAnArchiveThatExpandsBeyondTheLimit)
{
    // A megabyte of zeros deflates to a few kilobytes, so the archives stay under the asserted
    // 20000 bytes while expanding to 2 MB, or to 1.2 MB in two 600000-byte entries that are each
    // below the limit.
    const std::string megabyte(1024 * 1024, '\0');
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"one entry", {File("zeros.png", megabyte + megabyte, true)}},
        {"entries together", {File("a.png", megabyte.substr(0, 600000), true), File("b.png", megabyte.substr(0, 600000), true)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnzipSandbox sandbox;
        const std::string archive = BuildZip(c.entries);
        ASSERT_LT(archive.size(), 20000u);
        EXPECT_TRUE(sandbox.Extract(archive, 1024 * 1024) == UnzipResult::Failed);
        // A failed extraction may leave partial output, but the total written must stay within the
        // 1 MB limit.
        unsigned long long total = 0;
        for (const auto& file : Tree(sandbox.Target()))
            total += file.second.size();
        EXPECT_LE(total, 1024u * 1024u);
    }
    UnzipSandbox sandbox;
    // Exactly 1 MB of output equals the limit and still unpacks, so the limit is inclusive.
    EXPECT_TRUE(sandbox.Extract(BuildZip({File("a.png", megabyte, true)}), 1024 * 1024) == UnzipResult::Unpacked);
}

// Keeps the unpacker's diagnostic lines out of the test output while it lives.
class QuietStdout {
public:
    QuietStdout()
    {
        // Buffered text is flushed first so it reaches the real output and not NUL.
        fflush(stdout);
        // The saved duplicate keeps the original stdout open for the destructor.
        m_saved = _dup(_fileno(stdout));
        const int nul = _open("NUL", _O_WRONLY);
        _dup2(nul, _fileno(stdout));
        // The descriptor from _open can be closed, because stdout's descriptor now refers to NUL
        // on its own.
        _close(nul);
    }
    ~QuietStdout()
    {
        // Output written while quiet is flushed into NUL before stdout is restored.
        fflush(stdout);
        _dup2(m_saved, _fileno(stdout));
        _close(m_saved);
    }

private:
    int m_saved;
};

TEST(ExtractZipTest, DamagedArchivesNeverCrashOrWriteOutsideTheTarget)
{
    // The run stops at 2000 archives or after 150 seconds, whichever comes first; at least 1000
    // must be done within the budget.
    const int kArchives = 2000;
    const auto kBudget = std::chrono::seconds(150);
    ZipEntry chinese = File(Utf8(L"标签/二维码.png"), "qr");
    chinese.utf8Name = true;
    // The seeds cover stored and deflated data, hostile names, a UTF-8 name, and folder entries
    // with either separator.
    const std::vector<std::string> seeds = {
        BuildZip({File("a.png", "AAAA"), File("sub/b.png", "BBBBBB"), File("c.png", std::string(300, 'c'))}),
        BuildZip({File("d.png", std::string(5000, 'd'), true), File("e/f.png", "ffff", true)}),
        BuildZip({File("../escape.png", "E"), File("..\\escape.png", "E"), File("/fuzz_abs.png", "E"),
                  File("C:fuzz_drive.png", "E"), File("x/../../escape.png", "E"), File("ok.png", "ok")}),
        BuildZip({chinese, File("dir/", ""), File("dir\\g.png", "g", true)}),
    };
    // Byte values that mutation 1 writes in place.
    const unsigned char interesting[] = {0, 0xff, 0x7f, 0x80, '/', '\\', '.', ':', 0x08, 0x14};

    // A fixed seed makes every run mutate the same archives, so a failure repeats.
    std::mt19937 random(20261214);
    // One sandbox serves all archives; its target is emptied after each one.
    UnzipSandbox sandbox;
    const std::wstring currentFolder = CurrentFolder();
    int done = 0;
    int succeeded = 0;
    int filesWritten = 0;
    std::vector<std::wstring> escaped;
    const auto start = std::chrono::steady_clock::now();
    {
        QuietStdout quiet;
        for (; done < kArchives && std::chrono::steady_clock::now() - start < kBudget; ++done) {
            std::string archive = seeds[random() % seeds.size()];
            const int mutations = 1 + random() % 4;
            // Stops once truncation has emptied the archive, since every mutation takes a position
            // modulo its size.
            for (int m = 0; m < mutations && !archive.empty(); ++m) {
                const size_t at = random() % archive.size();
                // The five mutations are a bit flip, one listed byte, up to four random bytes,
                // truncation at that position, and inserting a copy of 1 to 16 bytes taken from
                // elsewhere.
                switch (random() % 5) {
                case 0:
                    archive[at] = static_cast<char>(archive[at] ^ (1 << (random() % 8)));
                    break;
                case 1:
                    archive[at] = static_cast<char>(interesting[random() % sizeof(interesting)]);
                    break;
                case 2:
                    for (int i = 0; i < 4 && at + i < archive.size(); ++i)
                        archive[at + i] = static_cast<char>(random());
                    break;
                case 3:
                    archive.resize(at);
                    break;
                default:
                    // substr stops at the archive's end, so a copy from near the end can be
                    // shorter than requested.
                    archive.insert(at, archive.substr(random() % archive.size(), 1 + random() % 16));
                    break;
                }
            }
            if (sandbox.Extract(archive, 4 * 1024 * 1024) == UnzipResult::Unpacked)
                ++succeeded;
            // Counts files only; folder keys end in a backslash.
            for (const auto& item : Tree(sandbox.Target()))
                filesWritten += item.first.back() != L'\\';
            for (const std::wstring& path : sandbox.Escaped())
                escaped.push_back(path);
            // The target is recreated empty so the next archive starts from nothing, just as the
            // table test's fresh sandboxes do.
            RemoveFolder(sandbox.Target());
            CreateDirectoryW(sandbox.Target().c_str(), nullptr);
        }
    }
    // Measured after the quiet block has ended, so the summary reaches the real stdout.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("fuzz: %d damaged archives in %.1f s, %d unpacked completely, %d rejected, %d files written\n", done,
           seconds, succeeded, done - succeeded, filesWritten);
    RecordProperty("archives", done);
    RecordProperty("unpacked", succeeded);
    RecordProperty("files_written", filesWritten);
    EXPECT_GE(done, 1000);
    // Reports only the first escaped path, in UTF-8.
    EXPECT_TRUE(escaped.empty()) << Utf8(escaped.empty() ? L"" : escaped[0]);
    EXPECT_EQ(currentFolder, CurrentFolder());
    EXPECT_FALSE(FileExists(L"C:\\fuzz_abs.png"));
    EXPECT_FALSE(FileExists(L"\\fuzz_abs.png"));
    EXPECT_FALSE(FileExists(L"C:fuzz_drive.png"));
    // The drive-relative name is checked both as written and inside the current folder.
    EXPECT_FALSE(FileExists(currentFolder + L"\\fuzz_drive.png"));
}

}  // namespace
