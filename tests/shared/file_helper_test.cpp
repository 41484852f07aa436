/*
 * Tests the folder and file helpers declared in FileHelper.h: recursive creation, emptying and
 * deleting folders, finding files by extension, file sizes, copying and deletion. Each case works
 * in its own TestFolder. Paths are passed to the code under test as ANSI strings built by
 * TestFolder::Ansi. Results are checked with the wide helpers from TestFolder.h, so the code under
 * test never confirms its own work. One test requires code page 936 so that Chinese folder names
 * survive the ANSI conversion.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileHelper.h"
#include "TestFolder.h"

namespace {

// Names of the folder's entries in the order the system lists them.
std::vector<std::wstring> ListedNames(const std::wstring& folder)
{
    // A missing or unreadable folder yields an empty list.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

struct CreateCase {
    const char* label;
    std::vector<std::wstring> folders;  // made before the call
    std::vector<std::wstring> files;    // made before the call
    std::wstring path;                  // relative to the test folder
    // The value CreateDirectoryRecursive must return.
    bool expected;
    // Relative paths checked after the call; mustNotExist proves nothing was created past a
    // failing component.
    std::vector<std::wstring> mustExist;
    std::vector<std::wstring> mustNotExist;
};

}  // namespace

TEST(CreateDirectoryRecursive, CreatesMissingFoldersAndReportsWhetherTheWholePathExists)
{
    // In "a file stands in for a parent", creation must fail without making blocker\x. In "a file
    // has the whole name", an existing file counts as failure, not as the folder being present.
    const CreateCase cases[] = {
        {"every folder missing", {}, {}, L"a\\b\\c", true, {L"a\\b\\c"}, {}},
        {"every folder present", {L"a", L"a\\b"}, {L"a\\b\\keep.txt"}, L"a\\b", true, {L"a\\b\\keep.txt"}, {}},
        {"trailing backslash", {}, {}, L"a\\b\\", true, {L"a\\b"}, {}},
        {"a file stands in for a parent", {}, {L"blocker"}, L"blocker\\x\\y", false, {}, {L"blocker\\x"}},
        {"a file has the whole name", {L"a"}, {L"a\\file"}, L"a\\file", false, {}, {}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder per case keeps cases from seeing each other's entries. It is removed at the
        // end of each pass.
        TestFolder root;
        for (const std::wstring& folder : c.folders)
            MakeFolder(root.Wide(folder));
        for (const std::wstring& file : c.files)
            WriteTestFile(root.Wide(file), 3);

        EXPECT_EQ(c.expected, CreateDirectoryRecursive(root.Ansi(c.path)));

        for (const std::wstring& path : c.mustExist)
            EXPECT_TRUE(Exists(root.Wide(path))) << ToAnsi(path);
        for (const std::wstring& path : c.mustNotExist)
            EXPECT_FALSE(Exists(root.Wide(path))) << ToAnsi(path);
    }
}

TEST(CreateDirectoryRecursive, GrantFlagMakesOnlyTheParentsOfAPathWithoutFinalBackslash)
{
    TestFolder root;

    // With the flag set and no final backslash, the last component is not created: a is made, a\b
    // is not, and the call returns false.
    EXPECT_FALSE(CreateDirectoryRecursive(root.Ansi(L"a\\b"), true));
    EXPECT_TRUE(IsFolder(root.Wide(L"a")));
    EXPECT_FALSE(Exists(root.Wide(L"a\\b")));

    // A final backslash makes the last component a folder, so a\c is created and the call returns
    // true.
    EXPECT_TRUE(CreateDirectoryRecursive(root.Ansi(L"a\\c\\"), true));
    EXPECT_TRUE(IsFolder(root.Wide(L"a\\c")));

    // Without the flag the last folder is made as usual.
    EXPECT_TRUE(CreateDirectoryRecursive(root.Ansi(L"a\\d"), false));
    EXPECT_TRUE(IsFolder(root.Wide(L"a\\d")));
}

TEST(DeleteDirectoryContents, EmptiesNestedFoldersAndKeepsTheFolder)
{
    TestFolder root;
    MakeFolder(root.Wide(L"scan"));
    MakeFolder(root.Wide(L"scan\\sub"));
    MakeFolder(root.Wide(L"scan\\sub\\deeper"));
    WriteTestFile(root.Wide(L"scan\\1.jpg"), 10);
    WriteTestFile(root.Wide(L"scan\\sub\\2.jpg"), 10);
    WriteTestFile(root.Wide(L"scan\\sub\\deeper\\3.jpg"), 10);

    // Contents go at every depth, but the folder itself stays. DeleteDirectory then removes the
    // folder as well.
    EXPECT_TRUE(DeleteDirectoryContents(root.Ansi(L"scan")));
    EXPECT_TRUE(IsFolder(root.Wide(L"scan")));
    EXPECT_TRUE(ListedNames(root.Wide(L"scan")).empty());

    EXPECT_TRUE(DeleteDirectory(root.Ansi(L"scan")));
    EXPECT_FALSE(Exists(root.Wide(L"scan")));
}

TEST(DeleteDirectoryContents, MissingFolderCountsAsEmptyButAnEmptyNameIsRefused)
{
    TestFolder root;
    // A missing folder counts as already emptied, yet DeleteDirectory reports false for it.
    EXPECT_TRUE(DeleteDirectoryContents(root.Ansi(L"missing")));
    EXPECT_FALSE(DeleteDirectory(root.Ansi(L"missing")));
    EXPECT_FALSE(DeleteDirectoryContents(""));
    EXPECT_FALSE(DeleteDirectory(""));
}

TEST(DeleteDirectoryContents, StopsAtAReadOnlyFileAndLeavesTheLaterEntries)
{
    TestFolder root;
    for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg", L"e.jpg"})
        WriteTestFile(root.Wide(name), 5);
    // The system's listing order is used rather than the alphabetical one, so the locked entry is
    // the third one the deletion reaches.
    std::vector<std::wstring> order = ListedNames(root.Wide());
    ASSERT_EQ(5u, order.size());
    const size_t lockedIndex = 2;
    // The read-only file is still removed later by RemoveTree, which clears the flag.
    ASSERT_TRUE(SetFileAttributesW(root.Wide(order[lockedIndex]).c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_FALSE(DeleteDirectoryContents(root.Ansi()));
    EXPECT_FALSE(DeleteDirectory(root.Ansi()));

    // Entries listed before the locked one are gone, and the locked one and every later one
    // remain. This shows deletion stops at the first failure.
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(i >= lockedIndex, Exists(root.Wide(order[i]))) << ToAnsi(order[i]);
    EXPECT_TRUE(IsFolder(root.Wide()));
}

TEST(DeleteDirectoryContents, RemovesAFolderLinkWithoutEmptyingItsTarget)
{
    TestFolder root;
    MakeFolder(root.Wide(L"target"));
    WriteTestFile(root.Wide(L"target\\precious.jpg"), 5);
    MakeFolder(root.Wide(L"scan"));
    // Creating links can need a privilege or developer mode, so the test is skipped rather than
    // failed where that is missing.
    if (!CreateSymbolicLinkW(root.Wide(L"scan\\link").c_str(), root.Wide(L"target").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY))
        GTEST_SKIP() << "no folder links here, error " << GetLastError();
    DWORD attributes = GetFileAttributesW(root.Wide(L"scan\\link").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "the link is not shown as a reparse point";

    EXPECT_TRUE(DeleteDirectoryContents(root.Ansi(L"scan")));
    EXPECT_FALSE(Exists(root.Wide(L"scan\\link")));
    EXPECT_TRUE(Exists(root.Wide(L"target\\precious.jpg")));
}

TEST(FindFilesByExtension, ListsMatchingFilesOfAnyCaseButNoFoldersAndAppends)
{
    TestFolder root;
    WriteTestFile(root.Wide(L"a.png"), 1);
    WriteTestFile(root.Wide(L"b.PNG"), 1);
    WriteTestFile(root.Wide(L"d.jpg"), 1);
    MakeFolder(root.Wide(L"c.png"));

    // The preset entry must survive, which shows found paths are appended to the vector instead of
    // replacing its contents.
    std::vector<std::string> files = {"earlier"};
    EXPECT_TRUE(FindFilesByExtension(root.Ansi(), "png", files));

    ASSERT_EQ(3u, files.size());
    EXPECT_EQ("earlier", files[0]);
    // Listing order is not fixed, so the found paths are sorted before comparing. The folder c.png
    // and d.jpg must be absent, and b.PNG must match despite its case.
    std::vector<std::string> found(files.begin() + 1, files.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::string>{root.Ansi(L"a.png"), root.Ansi(L"b.PNG")}), found);
}

TEST(FindFilesByExtension, EmptyFolderOrExtensionIsRefusedAndNoMatchIsNoError)
{
    TestFolder root;
    std::vector<std::string> files;
    EXPECT_FALSE(FindFilesByExtension("", "png", files));
    EXPECT_FALSE(FindFilesByExtension(root.Ansi(), "", files));
    EXPECT_TRUE(FindFilesByExtension(root.Ansi(), "png", files));
    // A missing folder gives success with no matches, and the vector stays empty.
    EXPECT_TRUE(FindFilesByExtension(root.Ansi(L"missing"), "png", files));
    EXPECT_TRUE(files.empty());
}

TEST(FileHelper, ChineseFolderNamesWorkThroughTheAnsiFunctions)
{
    ASSERT_EQ(936u, GetACP()) << "the tests expect the teachers' code page";
    TestFolder root;
    const std::wstring scan = L"Ombi阅卷扫描目录\\备份";
    std::string ansiScan = root.Ansi(scan);
    // Confirms the ANSI form converts back exactly before anything under test uses it.
    ASSERT_EQ(std::wstring(root.Wide(scan)), FromAnsi(ansiScan));

    ASSERT_TRUE(CreateDirectoryRecursive(ansiScan));
    EXPECT_TRUE(IsFolder(root.Wide(scan)));
    WriteTestFile(root.Wide(scan + L"\\试卷一.jpg"), 1234);

    std::vector<std::string> files;
    EXPECT_TRUE(FindFilesByExtension(ansiScan, "jpg", files));
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(root.Wide(scan + L"\\试卷一.jpg"), FromAnsi(files[0]));
    // The 1234-byte size, read through the ANSI path returned by the search, shows that path names
    // the real file.
    EXPECT_EQ(1234, GetFileSize64A(files[0]));
    EXPECT_TRUE(FileIsPresent(files[0]));

    EXPECT_TRUE(DeleteDirectory(root.Ansi(L"Ombi阅卷扫描目录")));
    EXPECT_FALSE(Exists(root.Wide(L"Ombi阅卷扫描目录")));
}

TEST(FileHelper, FileSizesAndSingleFileOperations)
{
    TestFolder root;
    WriteTestFile(root.Wide(L"empty.bin"), 0);
    WriteTestFile(root.Wide(L"sheet.jpg"), 70000);

    EXPECT_EQ(0, GetFileSize64(root.Wide(L"empty.bin")));
    EXPECT_EQ(70000, GetFileSize64(root.Wide(L"sheet.jpg")));
    // A missing file gives -1 rather than 0, which is the size of empty.bin.
    EXPECT_EQ(-1, GetFileSize64(root.Wide(L"missing.jpg")));
    EXPECT_EQ(70000, GetFileSize64A(root.Ansi(L"sheet.jpg")));
    EXPECT_EQ(-1, GetFileSize64A(root.Ansi(L"missing.jpg")));

    EXPECT_TRUE(CopyFileTo(root.Ansi(L"sheet.jpg"), root.Ansi(L"copy.jpg"), true));
    // With the last argument true an existing target is refused. With false it is overwritten, so
    // copy.jpg drops to 0 bytes.
    EXPECT_FALSE(CopyFileTo(root.Ansi(L"sheet.jpg"), root.Ansi(L"copy.jpg"), true));
    EXPECT_TRUE(CopyFileTo(root.Ansi(L"empty.bin"), root.Ansi(L"copy.jpg"), false));
    EXPECT_EQ(0, GetFileSize64(root.Wide(L"copy.jpg")));

    EXPECT_TRUE(DeleteFileIfExists(root.Ansi(L"copy.jpg")));
    // A second delete of a file that is already gone reports false.
    EXPECT_FALSE(DeleteFileIfExists(root.Ansi(L"copy.jpg")));
    EXPECT_FALSE(FileIsPresent(root.Ansi(L"copy.jpg")));
}

TEST(FileHelper, IsDirectoryEmpty)
{
    TestFolder root;
    MakeFolder(root.Wide(L"empty"));
    MakeFolder(root.Wide(L"full"));
    MakeFolder(root.Wide(L"full\\sub"));
    EXPECT_TRUE(IsDirectoryEmpty(root.Ansi(L"empty")));
    // A missing folder counts as empty. A folder holding only a subfolder does not.
    EXPECT_TRUE(IsDirectoryEmpty(root.Ansi(L"missing")));
    EXPECT_FALSE(IsDirectoryEmpty(root.Ansi(L"full")));
}
