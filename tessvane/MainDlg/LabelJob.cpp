/*
 * Builds the strings of a print job without keeping any state. It checks an address's scheme,
 * derives a local archive name from the address and forms the sign-on start address with
 * percent-encoded query values. It also orders image paths by file name. Only PercentEncode calls
 * into the system, to convert text to UTF-8.
 */
#include "LabelJob.h"

#include <windows.h>

#include <algorithm>

#include "ZipEntryName.h"

namespace LabelJob {

namespace {

const wchar_t kDevicePath[] = L"/device?ticket=";
const wchar_t kDeviceQuery[] = L"&device=hd|c&serviceUrl=";
const wchar_t kLabelPagePath[] = L"/auth/hd/common/ORCode/produce.htm";

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

bool IsNameCharacter(wchar_t c)
{
    // Upper-case letters are absent because ArchiveName lower-cases first; any other character,
    // including non-ASCII letters, sends the name to the fallback.
    return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-';
}

std::wstring WithoutTrailingSlash(std::wstring address)
{
    while (!address.empty() && address.back() == L'/')
        address.pop_back();
    return address;
}

}  // namespace

bool IsDownloadableUrl(const std::wstring& url)
{
    return StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://");
}

std::wstring ArchiveName(const std::wstring& url)
{
    // Cuts at the first '?' or '#'; when neither occurs find_first_of gives npos and substr keeps
    // the whole address.
    std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    const size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    for (size_t found = name.find(L".zip"); found != std::wstring::npos; found = name.find(L".zip"))
        name.erase(found, 4);
    // The archive and its unpacking folder must be names of their own in the download folder: a
    // name Windows would shorten ("...", "a.") or take as a device ("nul") is none.
    if (!tessvane::IsPlainFileName(name) || !std::all_of(name.begin(), name.end(), IsNameCharacter))
        return kFallbackArchiveName;
    return name;
}

std::wstring PercentEncode(const std::wstring& text)
{
    std::string utf8;
    if (!text.empty()) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        // A conversion that yields nothing leaves utf8 empty, so the encoded result is the empty
        // string.
        if (size > 0) {
            utf8.resize(size);
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size, nullptr,
                                nullptr);
        }
    }
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring encoded;
    for (const unsigned char byte : utf8) {
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += static_cast<wchar_t>(byte);
        } else {
            encoded += L'%';
            // High nibble first, then low: a space (0x20) becomes "%20", and "é" becomes its two
            // UTF-8 bytes "%C3%A9".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

std::wstring StartUrl(const std::wstring& signOnServer, const std::wstring& pageServer, const std::wstring& ticket)
{
    const std::wstring labelPage = WithoutTrailingSlash(pageServer) + kLabelPagePath;
    return WithoutTrailingSlash(signOnServer) + kDevicePath + PercentEncode(ticket) + kDeviceQuery +
           PercentEncode(labelPage);
}

std::wstring UnpackFolder(const std::wstring& archivePath)
{
    const size_t dot = archivePath.rfind(L'.');
    // Example: "C:\d\labels.zip" gives "C:\d\labels\"; a path with no dot at all simply gets the
    // backslash appended.
    return (dot == std::wstring::npos ? archivePath : archivePath.substr(0, dot)) + L"\\";
}

void SortByName(std::vector<std::wstring>& paths)
{
    // Compares only the text after the last backslash (rfind's npos plus one wraps to 0, so a bare
    // name compares whole), by code unit and with case. stable_sort keeps equal names in their
    // listed order.
    std::stable_sort(paths.begin(), paths.end(), [](const std::wstring& left, const std::wstring& right) {
        return left.compare(left.rfind(L'\\') + 1, std::wstring::npos, right, right.rfind(L'\\') + 1,
                            std::wstring::npos) < 0;
    });
}

}  // namespace LabelJob
