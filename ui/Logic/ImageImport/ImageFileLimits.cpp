/*
 * Keeps the image types the import accepts, each with a format name and a size limit. It builds
 * the file dialog's filter from that table and sorts chosen files into accepted, refused and too
 * large. ClassifySelectedFiles splits the dialog's buffer into paths and passes each one to
 * ClassifyImageFile, which matches the extension against the table without regard to case.
 */
#include "ImageImport/ImageFileLimits.h"

#include <string.h>
#include <wchar.h>

#include "FileHelper.h"
#include "TextEncoding.h"

namespace {

const size_t kFilterChars = 260;

std::wstring TrimBlanks(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// The file's size; the largest value when it cannot be read, so that such a file never passes.
unsigned long long ReadFileSize(const std::wstring& path)
{
    const long long size = GetFileSize64(path);
    // With ~0ULL, a known-type file whose size cannot be read lands among the too large, because
    // it exceeds every limit.
    return size < 0 ? ~0ULL : static_cast<unsigned long long>(size);
}

// The upload takes each path in the ANSI code page: a name with a character outside it would
// name another file, or none.
bool FitsAnsiCodePage(const std::wstring& path)
{
    // Checks the round trip in both the thread's and the process's ANSI code page; a character
    // that either page cannot hold comes back changed.
    for (const UINT codePage : {static_cast<UINT>(CP_THREAD_ACP), static_cast<UINT>(CP_ACP)})
        if (AnsiToWide(WideToAnsi(path, codePage), codePage) != path)
            return false;
    return true;
}

}  // namespace

const std::vector<ImageFileLimit>& ImageFileLimits()
{
    // The limits are 30 MB for the JPEG extensions and 100 MB for PNG.
    static const std::vector<ImageFileLimit> table = {
        {L"jpg", L"jpeg", 31457280ULL},
        {L"jpeg", L"jpeg", 31457280ULL},
        {L"jpe", L"jpeg", 31457280ULL},
        {L"png", L"png", 104857600ULL},
    };
    return table;
}

const wchar_t* GetImageFileFilter()
{
    static wchar_t filter[kFilterChars] = {};
    static bool built = false;
    if (!built) {
        size_t at = 0;
        // Strings are laid end to end, each ending in a zero from the zeroed buffer. A string that
        // would leave no room for the final extra zero is skipped, so the filter always ends in
        // two zeros.
        auto append = [&](const std::wstring& text) {
            if (at + text.size() + 2 > kFilterChars)
                return;
            wmemcpy(filter + at, text.c_str(), text.size());
            at += text.size() + 1;
        };
        append(L"All(*.*)");
        append(L"*.*");
        for (const ImageFileLimit& row : ImageFileLimits()) {
            append(row.extension + L"(*." + row.extension + L")");
            append(L"*." + row.extension);
        }
        built = true;
    }
    return filter;
}

void ClassifyImageFile(const std::wstring& path, unsigned long long size, ImageFileChoice* choice)
{
    const size_t dot = path.rfind(L'.');
    // Takes the text after the last dot with blanks trimmed: "a.JPG " gives "JPG", which matches
    // the jpg row.
    const std::wstring extension = TrimBlanks(dot == std::wstring::npos ? path : path.substr(dot + 1));
    const ImageFileLimit* match = nullptr;
    for (const ImageFileLimit& row : ImageFileLimits()) {
        if (_wcsicmp(extension.c_str(), row.extension.c_str()) == 0) {
            match = &row;
            break;
        }
    }
    // Refusal comes before the size limit: an unknown type, a size of kImageFileFloor or less, or
    // a path outside the ANSI code page is refused whatever its size.
    if (!match || size <= kImageFileFloor || !FitsAnsiCodePage(path))
        choice->refused.push_back(path);
    else if (size > match->limit)
        choice->tooLarge.push_back(path);
    else
        choice->accepted.push_back(path);
}

void ClassifySelectedFiles(const wchar_t* buffer, size_t bufferChars, ImageFileChoice* choice)
{
    choice->accepted.clear();
    choice->refused.clear();
    choice->tooLarge.clear();
    if (!buffer || bufferChars == 0)
        return;
    // A multiple selection holds the folder and then each name, each ending in a zero and the list
    // ending in an empty string, so "C:\s", "a.jpg", "b.png" yield C:\s\a.jpg and C:\s\b.png. A
    // single selection holds only the full path.
    const size_t firstLength = wcsnlen(buffer, bufferChars);
    const std::wstring first(buffer, firstLength);
    size_t at = firstLength + 1;
    bool multiple = false;
    while (at < bufferChars) {
        const size_t length = wcsnlen(buffer + at, bufferChars - at);
        if (length == 0)
            break;
        multiple = true;
        const std::wstring path = TrimBlanks(first + L"\\" + std::wstring(buffer + at, length));
        at += length + 1;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // Missing paths and folders are left out of every list.
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        ClassifyImageFile(path, ReadFileSize(path), choice);
    }
    if (!multiple && !first.empty())
        ClassifyImageFile(first, ReadFileSize(first), choice);
}
