// Files and folders for tests.
#pragma once

#include <string>
#include <vector>

// The test program's own folder, ending in "\".
std::wstring ProgramFolder();
// A new empty folder under the temporary folder, ending in "\"; the prefix names the suite.
std::wstring MakeTempFolder(const std::wstring& prefix);
// Removes a folder ending in "\" and everything in it.
void RemoveFolder(const std::wstring& folder);
bool FileExists(const std::wstring& path);
// Names of the files (not folders) directly in folder (ending in "\") that match pattern.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const std::wstring& pattern = L"*");
// The whole file, or "" when it cannot be opened.
std::string ReadFileBytes(const std::wstring& path);
// Writes the file anew; a failure fails the test.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The name the scanner gives a page of a scan: scan_0001.jpg for the first.
std::string ScanPageName(int page);
