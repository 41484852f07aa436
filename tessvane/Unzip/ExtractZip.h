// Unpacks a zip archive of label images into a folder.
#pragma once

// Both paths are in the ANSI code page. Every entry is written under targetFolder with its
// relative path (folders made on demand, existing files replaced); entries with names that would
// land elsewhere are skipped. True when the archive was read to its end and every entry that was
// not skipped was written completely; false when the archive (or the path with ".zip" added)
// cannot be opened, the folder does not exist, an entry fails, or the entries together expand
// beyond the size limit. The process's current folder is never changed. Diagnostic lines go to
// the standard output.
bool ExtractZip(const char* archivePath, const char* targetFolder);

// The same with the total of extracted bytes limited to maxTotalBytes.
bool ExtractZipWithLimit(const char* archivePath, const char* targetFolder, unsigned long long maxTotalBytes);

// The limit of ExtractZip: far above any label archive, far below a full disk.
inline constexpr unsigned long long kExtractZipMaxTotalBytes = 256ull * 1024 * 1024;
