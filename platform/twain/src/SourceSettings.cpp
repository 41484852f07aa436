/*
 * Reads the emulated source's script from an INI file named after the module that holds this code,
 * starting from the field defaults of SourceSettings and replacing only those whose key is
 * present. Text keys go through the private-profile API and are narrowed to the ANSI code page,
 * numbers come from GetPrivateProfileIntW, and the [results] section becomes forced return and
 * condition codes. ResultKey builds the key format those entries are looked up by, so the file's
 * keys and the lookups meet in one spelling.
 */
#include "SourceSettings.h"

#include <stdio.h>
#include <stdlib.h>

#include <twain/TwainDefs.h>

namespace twain_standin {
namespace {

// The supported-capability list used when supported_caps is missing or empty.
const unsigned short kAllCaps[] = {CAP_XFERCOUNT,     ICAP_PIXELTYPE,      CAP_SUPPORTEDCAPS,   CAP_AUTOFEED,
                                   CAP_DUPLEX,        CAP_DUPLEXENABLED,   ICAP_BRIGHTNESS,     ICAP_CONTRAST,
                                   ICAP_XRESOLUTION,  ICAP_YRESOLUTION,    ICAP_SUPPORTEDSIZES, ICAP_AUTOMATICDESKEW,
                                   ICAP_AUTOSIZE};

std::wstring ReadText(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[2048] = {};
    // Values longer than 2047 characters are cut; a missing key gives empty text, which callers
    // treat as absent.
    GetPrivateProfileStringW(section, key, L"", buffer, ARRAYSIZE(buffer), file.c_str());
    return buffer;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // With -1 as the length the count includes the terminating null, so the string is sized one
    // less.
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], length, nullptr, nullptr);
    return out;
}

std::vector<unsigned short> ParseCaps(const std::wstring& text)
{
    std::vector<unsigned short> caps;
    const wchar_t* p = text.c_str();
    // Any character that starts no number is skipped, so commas, spaces or semicolons all separate
    // entries: "0x0101, 0x1156" gives 0x0101 and 0x1156. Base 0 takes 0x hex, leading-zero octal
    // or decimal; values above 0xFFFF keep only their low 16 bits.
    while (*p) {
        wchar_t* end = nullptr;
        const unsigned long value = wcstoul(p, &end, 0);
        if (end == p) {
            ++p;
            continue;
        }
        caps.push_back(static_cast<unsigned short>(value));
        p = end;
    }
    return caps;
}

void ReadResults(const std::wstring& file, std::map<std::string, ForcedResult>& results)
{
    std::vector<wchar_t> keys(32768);
    // The section arrives as "key=value" strings, each ended by a null, with one more null after
    // the last; larger sections are cut at the buffer size.
    const DWORD length = GetPrivateProfileSectionW(L"results", keys.data(), static_cast<DWORD>(keys.size()), file.c_str());
    // Steps over each string and its null, stopping at the empty string that ends the list.
    for (DWORD at = 0; at < length && keys[at];) {
        const std::wstring line(&keys[at]);
        at += static_cast<DWORD>(line.size()) + 1;
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        std::string key = Narrow(line.substr(0, equals));
        // Keys are lower-cased so upper-case hex in the file still matches the lower-case keys
        // ResultKey builds.
        for (char& c : key)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        ForcedResult result;
        const std::wstring value = line.substr(equals + 1);
        wchar_t* end = nullptr;
        // "1,10" gives return code 1 and condition 10; a failure written without a condition gets
        // TWCC_BUMMER, anything else 0. A repeated key keeps the last entry.
        result.returnCode = static_cast<unsigned short>(wcstoul(value.c_str(), &end, 0));
        if (end && *end == L',')
            result.conditionCode = static_cast<unsigned short>(wcstoul(end + 1, nullptr, 0));
        else if (result.returnCode == TWRC_FAILURE)
            result.conditionCode = TWCC_BUMMER;
        results[key] = result;
    }
}

}  // namespace

std::wstring SettingsPath()
{
    HMODULE module = nullptr;
    // The module is looked up by this function's own address, so inside a library the path is the
    // library's, not the host program's; the flag means no reference is taken and none must be
    // released.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&SettingsPath), &module);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring settings(path);
    // An extension is removed only when the last dot lies after the last backslash: "C:\x\src.ds"
    // gives "C:\x\src.ini", while "C:\a.b\src" gives "C:\a.b\src.ini".
    const size_t dot = settings.find_last_of(L'.');
    if (dot != std::wstring::npos && settings.find(L'\\', dot) == std::wstring::npos)
        settings.erase(dot);
    return settings + L".ini";
}

SourceSettings ReadSourceSettings()
{
    const std::wstring file = SettingsPath();
    SourceSettings settings;
    std::wstring text = ReadText(file, L"source", L"manufacturer");
    if (!text.empty())
        settings.manufacturer = Narrow(text);
    text = ReadText(file, L"source", L"product_family");
    if (!text.empty())
        settings.productFamily = Narrow(text);
    text = ReadText(file, L"source", L"product_name");
    if (!text.empty())
        settings.productName = Narrow(text);
    text = ReadText(file, L"source", L"supported_caps");
    if (!text.empty())
        settings.supportedCaps = ParseCaps(text);
    else
        settings.supportedCaps.assign(kAllCaps, kAllCaps + ARRAYSIZE(kAllCaps));
    // A missing caps_block_bytes or count stays -1, meaning the whole list or one page per file;
    // cancel_at and unreadable_info_at default to 0, which names no page because pages count from
    // 1.
    settings.capsBlockBytes = static_cast<int>(GetPrivateProfileIntW(L"source", L"caps_block_bytes", -1, file.c_str()));
    settings.duplex = GetPrivateProfileIntW(L"source", L"duplex", 0, file.c_str());
    settings.pageFolder = ReadText(file, L"pages", L"folder");
    settings.pageCount = static_cast<int>(GetPrivateProfileIntW(L"pages", L"count", -1, file.c_str()));
    settings.cancelAt = static_cast<int>(GetPrivateProfileIntW(L"pages", L"cancel_at", 0, file.c_str()));
    settings.unreadableInfoAt = static_cast<int>(GetPrivateProfileIntW(L"pages", L"unreadable_info_at", 0, file.c_str()));
    ReadResults(file, settings.results);
    settings.recordFile = ReadText(file, L"record", L"file");
    // Any nonzero integer turns on thread recording.
    settings.recordThreads = GetPrivateProfileIntW(L"record", L"threads", 0, file.c_str()) != 0;
    return settings;
}

std::string ResultKey(unsigned short dataType, unsigned short message, int capability)
{
    char key[32];
    // Data type 1, message 6 and capability 0x0101 give "0001.0006.0101"; without a capability the
    // key has two parts.
    if (capability >= 0)
        snprintf(key, sizeof(key), "%04x.%04x.%04x", dataType, message, capability);
    else
        snprintf(key, sizeof(key), "%04x.%04x", dataType, message);
    return key;
}

}  // namespace twain_standin
