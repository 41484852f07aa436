// Unpacks a zip archive of label images into a folder.
#pragma once

#include <string>

enum class UnzipResult {
    Unpacked,        // every entry was written under the target folder
    EntriesLeftOut,  // read to its end, but an entry was not written: its name would land elsewhere,
                     // is not valid text, would be changed by Windows or names a device, or its file
                     // could not be made
    Failed,          // not opened, no target folder, damaged data, or the size limit passed
};

// The limit of ExtractZip: far above any label archive, far below a full disk.
inline constexpr unsigned long long kExtractZipMaxTotalBytes = 256ull * 1024 * 1024;

// Every entry is written under targetFolder with its relative path (folders made on demand,
// existing files replaced); an entry that may not be written there is left out and the others are
// still written. The archive is also looked for with ".zip" added. The entries together may
// expand to maxTotalBytes. Paths and entry names go through the wide calls, so any name the
// archive carries is written as it is. The process's current folder is never changed. Diagnostic
// lines go to the standard output.
UnzipResult ExtractZip(const std::wstring& archivePath, const std::wstring& targetFolder,
                       unsigned long long maxTotalBytes = kExtractZipMaxTotalBytes);
