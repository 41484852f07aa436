/*
 * Reads the emulated printers' settings from an ini file named after the library module, with the
 * module's extension swapped for ".ini". ReadPrinterSettings takes the [printer] keys, then one
 * [usbN] section per device, through the private-profile API; each absent key gets a default.
 * Relative folder and record values are joined onto the library's folder. Device names and paths
 * are converted to the ANSI code page.
 */
#include "PrinterSettings.h"

#include <windows.h>

#include <algorithm>

#include "Library.h"

namespace pplb {
namespace {

const int kMaxDevices = 16;

std::wstring ModulePath()
{
    // Starts at MAX_PATH and doubles while the result fills the buffer exactly, since that means
    // the name was cut short; a zero result yields an empty path.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(LibraryModule(), &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring SettingsPath()
{
    std::wstring path = ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    // The dot counts only after the last separator, so "C:\x.y\lib" gains ".ini" instead of losing
    // its folder name, while "C:\x\pplb.dll" becomes "C:\x\pplb.ini".
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
        path.resize(dot);
    return path + L".ini";
}

std::wstring ReadText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* fallback)
{
    // Values longer than 1023 characters come back cut short.
    wchar_t text[1024] = {};
    GetPrivateProfileStringW(section, key, fallback, text, ARRAYSIZE(text), file.c_str());
    return text;
}

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures the converted length, and the second fills the string.
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(length > 0 ? length : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
    return out;
}

bool IsAbsolute(const std::wstring& path)
{
    // A drive prefix such as "C:" or a leading separator, which includes "\\server" paths, counts
    // as absolute.
    return (path.size() >= 2 && path[1] == L':') || (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

std::wstring FolderSetting(const std::wstring& value)
{
    std::wstring folder = IsAbsolute(value) ? value : LibraryFolder() + value;
    // Spool file names are appended straight onto this folder, so it must end in a separator.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder;
}

}  // namespace

std::wstring LibraryFolder()
{
    std::wstring path = ModulePath();
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

PrinterSettings ReadPrinterSettings()
{
    const std::wstring file = SettingsPath();
    PrinterSettings settings;
    settings.spoolFolder = FolderSetting(ReadText(file, L"printer", L"spool_folder", L"spool"));
    const std::wstring record = ReadText(file, L"printer", L"call_record", L"");
    if (!record.empty())
        settings.callRecord = IsAbsolute(record) ? record : LibraryFolder() + record;

    const std::wstring memoryLimit = ReadText(file, L"printer", L"memory_limit", L"");
    // Text that is not a number reads as 0 and negatives clamp to 0. So "abc" means a limit of
    // zero bytes, and only an empty or absent key keeps -1.
    if (!memoryLimit.empty())
        settings.memoryLimit = (std::max)(0LL, static_cast<long long>(_wtoi64(memoryLimit.c_str())));

    // With the key absent there is one device; the count is clamped to 0..16, so "20" gives 16
    // sections.
    int count = static_cast<int>(GetPrivateProfileIntW(L"printer", L"usb_devices", 1, file.c_str()));
    if (count < 0)
        count = 0;
    if (count > kMaxDevices)
        count = kMaxDevices;
    for (int i = 1; i <= count; ++i) {
        const std::wstring section = L"usb" + std::to_wstring(i);
        wchar_t serial[16];
        // The four-digit number, e.g. "0002" for usb2, keeps the default paths of different
        // devices distinct.
        swprintf(serial, ARRAYSIZE(serial), L"%04d", i);
        UsbDevice device;
        // The default names are "USB Label Printer" for usb1 and "USB Label Printer 2" for usb2.
        device.name = ToAnsi(ReadText(file, section.c_str(), L"name",
                                      i == 1 ? L"USB Label Printer" : (L"USB Label Printer " + std::to_wstring(i)).c_str()));
        device.path = ToAnsi(ReadText(file, section.c_str(), L"path",
                                      (std::wstring(L"\\\\?\\usb#vid_0000&pid_0001#lbl") + serial +
                                       L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}").c_str()));
        // Any nonzero integer sets the flag.
        device.refusesOpen = GetPrivateProfileIntW(section.c_str(), L"refuses_open", 0, file.c_str()) != 0;
        device.refusesGraphics = GetPrivateProfileIntW(section.c_str(), L"refuses_graphics", 0, file.c_str()) != 0;
        const std::wstring limit = ReadText(file, section.c_str(), L"write_limit", L"");
        if (!limit.empty())
            device.writeLimit = (std::max)(0LL, static_cast<long long>(_wtoi64(limit.c_str())));
        settings.devices.push_back(device);
    }
    return settings;
}

}  // namespace pplb
