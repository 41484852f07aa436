// The copy of a picked folder's pictures into the scan folder, on its own.
#include <gtest/gtest.h>

#include <windows.h>

#include "ImageImport/ImageFolderImporter.h"
#include "TestFiles.h"

TEST(ImageFolderImporter, OnlyJpegsAreCopiedAndNoFileOfTheScanFolderIsReplaced)
{
    const std::wstring root = MakeTempFolder(L"import_copy");
    const std::wstring picked = root + L"photos.v1";
    const std::wstring scan = root + L"scan";
    CreateDirectoryW(picked.c_str(), nullptr);
    CreateDirectoryW(scan.c_str(), nullptr);
    CreateDirectoryW((picked + L"\\folder.jpg").c_str(), nullptr);
    for (const wchar_t* name : {L"a.JPG", L"b.jpeg", L"c.png", L"d", L"e.jpg"})
        WriteFileBytes(picked + L"\\" + name, "new " + std::string(name, name + wcslen(name)));
    // A page of the scan under a name that the import brings too, and the one after it.
    WriteFileBytes(scan + L"\\a.JPG", "the scanner's page");
    WriteFileBytes(scan + L"\\e.jpg", "the scanner's page e");
    WriteFileBytes(scan + L"\\e(1).jpg", "the scanner's page e1");

    CImageFolderImporter::Result result;
    ASSERT_EQ(S_OK, CImageFolderImporter::CopyImages(picked, scan, &result));
    EXPECT_EQ(1, result.copied);
    EXPECT_EQ(2, result.renamed);
    EXPECT_EQ(0, result.failed);

    EXPECT_EQ("the scanner's page", ReadFileBytes(scan + L"\\a.JPG"));
    EXPECT_EQ("new a.JPG", ReadFileBytes(scan + L"\\a(1).JPG"));
    EXPECT_EQ("new b.jpeg", ReadFileBytes(scan + L"\\b.jpeg"));
    EXPECT_EQ("the scanner's page e1", ReadFileBytes(scan + L"\\e(1).jpg"));
    EXPECT_EQ("new e.jpg", ReadFileBytes(scan + L"\\e(2).jpg"));
    // Neither the png, nor the file without a "." (whose path has one only in its folder's name),
    // nor a temporary copy is left.
    std::vector<std::wstring> left;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((scan + L"\\*").c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            left.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    EXPECT_EQ(6u, left.size());
    RemoveFolder(root);
}

TEST(ImageFolderImporter, AFolderThatCannotBeListedCopiesNothing)
{
    const std::wstring root = MakeTempFolder(L"import_missing");
    CImageFolderImporter::Result result;
    EXPECT_EQ(E_FAIL, CImageFolderImporter::CopyImages(root + L"no such folder", root, &result));
    EXPECT_EQ(E_FAIL, CImageFolderImporter::CopyImages(root, L"", &result));
    RemoveFolder(root);
}
