// The texts of a print job and of the label page: which addresses may be downloaded, the local
// name of a label archive, and the sign-on address that opens the label page.
#pragma once

#include <string>
#include <vector>

namespace LabelJob {

// The archive name when the address gives none that may name a file.
inline constexpr wchar_t kFallbackArchiveName[] = L"labels";

// Only http and https addresses are downloaded.
bool IsDownloadableUrl(const std::wstring& url);

// The last segment of the address's path (query and fragment left out), lower-cased, with every
// ".zip" taken out: the archive's file name without extension. Only letters, digits, '.', '_' and
// '-' may appear, and Windows must keep the name as it is; any other name (empty, only dots, a
// trailing dot, a device such as "nul" or "com1", a separator, a colon, other characters) gives
// kFallbackArchiveName.
std::wstring ArchiveName(const std::wstring& url);

// Percent-encodes the UTF-8 bytes of text, leaving only letters, digits and "-._~" as they are.
std::wstring PercentEncode(const std::wstring& text);

// The sign-on server's address + "/device?ticket=<ticket>&device=hd|c&serviceUrl=<label page>",
// the values percent-encoded; the label page is the page server's
// "/auth/hd/common/ORCode/produce.htm".
std::wstring StartUrl(const std::wstring& signOnServer, const std::wstring& pageServer, const std::wstring& ticket);

// The unpacking folder of an archive: its path up to the last '.', then '\'.
std::wstring UnpackFolder(const std::wstring& archivePath);

// Paths ordered by their file names, so that the same archive always pairs the same images.
void SortByName(std::vector<std::wstring>& paths);

}  // namespace LabelJob
