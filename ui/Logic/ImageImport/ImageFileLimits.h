// The pictures a teacher may upload by hand: the accepted file types with their size limits, the
// file dialog's filter made from them, and the sorting of a dialog's choice into accepted,
// refused and too-large files.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ImageFileLimit {
    std::wstring extension;
    std::wstring format;
    unsigned long long limit;  // bytes
};

// jpg, jpeg, jpe (30 MiB) and png (100 MiB), in this order.
const std::vector<ImageFileLimit>& ImageFileLimits();

// A file of this size or smaller is refused whatever its type.
const unsigned long long kImageFileFloor = 50000;
// The most files one manual upload takes.
const size_t kMaxManualFiles = 1023;
// The file dialog's buffer, in characters.
const DWORD kFileDialogBufferChars = 0x41000;

// "All(*.*)" and one entry per type, each string NUL-terminated and the list ended by a second
// NUL, in a buffer of 260 characters.
const wchar_t* GetImageFileFilter();

struct ImageFileChoice {
    std::vector<std::wstring> accepted;
    // not a listed type, 50,000 bytes or less, or a path outside the ANSI code page
    std::vector<std::wstring> refused;
    std::vector<std::wstring> tooLarge;   // above its type's limit
};

// Sorts a file dialog's result (one full path, or the folder and then the names, each
// NUL-terminated and ended by an empty string, in a buffer of bufferChars characters). Names that
// are no longer there and folders are passed over. A file passes at its limit and fails above it,
// chosen alone or among others.
void ClassifySelectedFiles(const wchar_t* buffer, size_t bufferChars, ImageFileChoice* choice);
// Sorts one file of the given size by its path's extension.
void ClassifyImageFile(const std::wstring& path, unsigned long long size, ImageFileChoice* choice);
