/*
 * Checks the path helpers and the file version reader against the running test program, a library
 * loaded from the same folder, and fixed path strings. The module tests rely on the program being
 * shared_tests.exe with SharedModuleProbe.dll beside it. The version test relies on the program
 * carrying version 1.8.8.0. Where two answers may differ only in letter case, both are lowered
 * before they are compared.
 */
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "FileVersion.h"
#include "PathHelper.h"

namespace {

// Takes its argument by value, so CharLowerA lowers the copy's buffer in place and the caller's
// string stays as it was.
std::string LowerCase(std::string text)
{
    CharLowerA(&text[0]);
    return text;
}

}  // namespace

TEST(PathHelper, ModulePathDirAndName)
{
    std::string path = GetModulePath();
    std::string dir = GetModuleDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ('\\', dir.back());
    EXPECT_EQ(path, dir + "shared_tests.exe");
    EXPECT_EQ("shared_tests", GetModuleName());
    EXPECT_EQ("shared_tests.exe", GetPathFileName(path));

    // Inside the test program the code's own module is the program.
    EXPECT_EQ(LowerCase(path), LowerCase(GetCurrentModulePath()));
    EXPECT_EQ(LowerCase(dir), LowerCase(GetCurrentModuleDir()));
    EXPECT_EQ("shared_tests.exe", LowerCase(GetCurrentModuleName()));
}

TEST(PathHelper, InsideALibraryTheModulePathIsTheHostProgram)
{
    // Called from inside the library, GetModulePath still names this program, while
    // GetCurrentModulePath names the library itself. The probe copies both into fixed buffers, so
    // the library can be freed before the checks.
    std::string libraryPath = GetModuleDir() + "SharedModuleProbe.dll";
    HMODULE library = LoadLibraryA(libraryPath.c_str());
    ASSERT_NE(nullptr, library) << "error " << GetLastError();
    using Probe = void(__stdcall*)(char*, char*, int);
    auto probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(library, "ProbeModulePaths")));
    ASSERT_NE(nullptr, probe);

    char modulePath[MAX_PATH] = {};
    char currentModulePath[MAX_PATH] = {};
    probe(modulePath, currentModulePath, MAX_PATH);
    FreeLibrary(library);

    EXPECT_EQ(GetModulePath(), std::string(modulePath));
    EXPECT_EQ(LowerCase(libraryPath), LowerCase(currentModulePath));
}

TEST(PathHelper, TempAndCommonAppDataFoldersEndWithABackslashAndExist)
{
    for (const std::string& dir : {GetTempDir(), GetCommonAppDataDir()}) {
        SCOPED_TRACE(dir);
        ASSERT_GT(dir.size(), 3u);
        EXPECT_EQ('\\', dir.back());
        DWORD attributes = GetFileAttributesA(dir.c_str());
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST(PathHelper, PartsOfAPath)
{
    struct {
        const char* path;
        const char* fileName;
        const char* extension;
    } const cases[] = {
        {"C:\\scan\\page 1.jpg", "page 1.jpg", ".jpg"},
        {"C:\\scan.v2\\page", "page", ""},
        {"C:\\scan\\archive.tar.gz", "archive.tar.gz", ".gz"},
        {"C:\\scan\\", "", ""},
        {"page.jpg", "", ".jpg"},
    };
    // The cases show the rules. The file name is what follows the last backslash, and it is empty
    // when the path ends with one or has none, as with page.jpg. The extension starts at the last
    // dot of the final name and is empty when the only dot is in a folder name, as in scan.v2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.fileName, GetPathFileName(c.path));
        EXPECT_EQ(c.extension, GetFileExtension(c.path));
    }
}

TEST(FileVersion, ReadsTheVersionBlockOfAProjectBinary)
{
    // Every part starts at 9, so a part the reader fails to write cannot pass as the expected
    // value.
    unsigned short parts[4] = {9, 9, 9, 9};
    ASSERT_TRUE(GetFileVersion(GetModulePath(), &parts[0], &parts[1], &parts[2], &parts[3]));
    EXPECT_EQ(1, parts[0]);
    EXPECT_EQ(8, parts[1]);
    EXPECT_EQ(8, parts[2]);
    EXPECT_EQ(0, parts[3]);
    EXPECT_EQ("1.8.8.0", GetFileVersionText(GetModulePath()));
}

TEST(FileVersion, FailsWithoutWritingForAFileWithoutVersion)
{
    std::string missing = GetTempDir() + "ombi_no_such_file.exe";
    // The 7s show that a failed read leaves every output untouched, and the text form is then
    // empty.
    unsigned short parts[4] = {7, 7, 7, 7};
    EXPECT_FALSE(GetFileVersion(missing, &parts[0], &parts[1], &parts[2], &parts[3]));
    EXPECT_EQ(7, parts[0]);
    EXPECT_EQ(7, parts[3]);
    EXPECT_EQ("", GetFileVersionText(missing));
}
