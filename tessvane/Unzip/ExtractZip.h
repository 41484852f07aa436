// Unpacks a zip archive of label images into a folder.
#pragma once

#include <string>

enum class UnzipResult {
    Unpacked,        // every entry was written under the target folder
    EntriesLeftOut,  // read to its end, but a file entry was not written: its name would land
                     // elsewhere, is not valid text, would be changed by Windows or names a device,
                     // its file could not be made, or it names a file the same unpacking wrote
    Failed,          // not opened, no target folder, damaged data, or the size limit passed
};

// The limit of ExtractZip: far above any label archive, far below a full disk.
inline constexpr unsigned long long kExtractZipMaxTotalBytes = 256ull * 1024 * 1024;

// Every entry is written under targetFolder with its relative path (folders made on demand,
// files that were there before replaced); an entry that may not be written there is left out and
// the others are still written. An entry that lands on a file written by this same unpacking (the
// same name again, in another letter case, or a short name of it) is left out, and the file keeps
// what it had. A folder entry that names nothing ("./", "/") or cannot be made is passed over. The archive is also looked for with ".zip" added. The entries together may
// expand to maxTotalBytes. Paths and entry names go through the wide calls, so any name the
// archive carries is written as it is. The process's current folder is never changed. Diagnostic
// lines go to the standard output.
UnzipResult ExtractZip(const std::wstring& archivePath, const std::wstring& targetFolder,
                       unsigned long long maxTotalBytes = kExtractZipMaxTotalBytes);
