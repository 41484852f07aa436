/*
 * Makes a fresh folder under the system temporary folder for each test and removes it, with
 * everything inside, when the object goes away. The module also provides file helpers that go
 * straight to the wide Win32 calls, so a check never relies on the code it is checking. The folder
 * name joins the process id, the tick count and a counter shared by the process. Helpers that can
 * fail report through gtest assertions, which stop only the helper, or through ADD_FAILURE, which
 * lets the test run on.
 */
#include "TestFolder.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Incremented atomically, so two folders made in the same tick, even from different threads, still
// get distinct suffixes 0, 1, 2 and so on.
std::atomic<int> g_nextFolder{0};

}  // namespace

std::string ToAnsi(const std::wstring& text)
{
    // With length -1 the first call returns the buffer size including the terminating null. For
    // example "ab" gives 3 and a string of 2 characters, while a failure returns 0 and gives an
    // empty string.
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size - 1 : 0, '\0');
    // A size of 1 means only the terminator, so an empty input needs no second conversion.
    if (size > 1)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
    return result;
}

// Mirrors ToAnsi in the other direction, with the same sizing rules.
std::wstring FromAnsi(const std::string& text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], size);
    return result;
}

TestFolder::TestFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    // The temporary path ends with a backslash, so the name is appended directly.
    GetTempPathW(MAX_PATH, temp);
    m_path = std::wstring(temp) + L"ombi_shared_" + std::to_wstring(GetCurrentProcessId()) + L"_"
        + std::to_wstring(GetTickCount()) + L"_" + std::to_wstring(g_nextFolder++);
    // Constructors cannot use fatal assertions, so the failure is recorded and the test goes on
    // with m_path still set.
    if (!CreateDirectoryW(m_path.c_str(), nullptr))
        ADD_FAILURE() << "cannot create the test folder, error " << GetLastError();
}

TestFolder::~TestFolder()
{
    RemoveTree(m_path);
}

std::string TestFolder::Ansi() const
{
    return ToAnsi(m_path);
}

std::string TestFolder::Ansi(const std::wstring& relative) const
{
    return ToAnsi(Wide(relative));
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// CREATE_ALWAYS truncates an existing file. A zero size skips WriteFile, and written stays 0, so
// the final check still passes. The handle is closed before the assertion, so a failed write does
// not leave it open.
void WriteTestFile(const std::wstring& path, size_t bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "error " << GetLastError();
    std::vector<char> content(bytes, 'x');
    DWORD written = 0;
    BOOL ok = bytes == 0 || ::WriteFile(file, content.data(), static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes);
}

void MakeFolder(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << "error " << GetLastError();
}

void RemoveTree(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // DeleteFileW refuses read-only files, so the flag is cleared first. This lets tests that lock
    // files still clean up.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    // A folder link is removed with RemoveDirectoryW without being entered, so the tree it points
    // to is left untouched.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            // Names are collected and the search handle is closed before anything is deleted, so
            // entries are not removed while the listing is still open.
            std::vector<std::wstring> names;
            do {
                std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..")
                    names.push_back(name);
            } while (FindNextFileW(find, &entry));
            FindClose(find);
            for (const std::wstring& name : names)
                RemoveTree(path + L"\\" + name);
        }
    }
    RemoveDirectoryW(path.c_str());
}
