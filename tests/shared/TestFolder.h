// A uniquely named folder under the temporary folder, removed with everything in it at the end of
// a test, and small file helpers that work on wide paths so they do not depend on the code under
// test.
#pragma once

#include <string>

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder without a trailing backslash.
    const std::wstring& Wide() const { return m_path; }
    std::string Ansi() const;
    // folder + "\" + relative
    std::wstring Wide(const std::wstring& relative) const { return m_path + L"\\" + relative; }
    std::string Ansi(const std::wstring& relative) const;

private:
    std::wstring m_path;
};

std::string ToAnsi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);
void WriteTestFile(const std::wstring& path, size_t bytes);
void MakeFolder(const std::wstring& path);
// Removes a file or a folder tree, read-only files included; links are removed, not followed.
void RemoveTree(const std::wstring& path);
