// The adapter headers want winsock2.h before windows.h.
#include <winsock2.h>
#include <iphlpapi.h>

#include "SoftwareHelp.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

namespace {

// The adapter table; empty when the machine reports none.
std::vector<BYTE> ReadAdapters()
{
    // On ERROR_BUFFER_OVERFLOW, GetAdaptersInfo writes the needed size back into size, so the next
    // try allocates that much; after four tries or any other error the table comes back empty.
    ULONG size = 16 * 1024;
    std::vector<BYTE> table;
    for (int attempt = 0; attempt < 4; ++attempt) {
        table.assign(size, 0);
        const DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(table.data()), &size);
        if (result == ERROR_SUCCESS)
            return table;
        if (result != ERROR_BUFFER_OVERFLOW)
            break;
    }
    return std::vector<BYTE>();
}

bool IsUsableAddress(const char* address)
{
    return address && *address && strcmp(address, "0.0.0.0") != 0 && strncmp(address, "127.", 4) != 0;
}

}  // namespace

HRESULT SoftwareHelp::GetIpAddress(BSTR* address)
{
    if (!address)
        return E_POINTER;
    std::vector<BYTE> table = ReadAdapters();
    const IP_ADAPTER_INFO* adapter = table.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(table.data());
    for (; adapter; adapter = adapter->Next) {
        for (const IP_ADDR_STRING* entry = &adapter->IpAddressList; entry; entry = entry->Next) {
            if (IsUsableAddress(entry->IpAddress.String)) {
                // The address text is dotted decimal, so widening each char unchanged gives the
                // same text.
                const std::string text = entry->IpAddress.String;
                return AllocateBstr(std::wstring(text.begin(), text.end()), address);
            }
        }
    }
    return kNotFound;
}

HRESULT SoftwareHelp::GetPcCode(BSTR* code)
{
    if (!code)
        return E_POINTER;
    bool known = false;
    BYTE hardware[6] = {};
    std::vector<BYTE> table = ReadAdapters();
    const IP_ADAPTER_INFO* adapter = table.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_INFO*>(table.data());
    for (; adapter && !known; adapter = adapter->Next) {
        // Takes the first non-loopback adapter with a 6-byte address that is not all zeros; an
        // all-zero address is copied but the search goes on and a later candidate overwrites it.
        if (adapter->AddressLength == sizeof(hardware) && adapter->Type != MIB_IF_TYPE_LOOPBACK) {
            memcpy(hardware, adapter->Address, sizeof(hardware));
            for (BYTE b : hardware)
                known = known || b != 0;
        }
    }

    DWORD serial = 0;
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    // Ending the Windows directory after its third character leaves its drive root, whose volume
    // serial is read; a zero serial counts as unknown.
    if (length >= 3 && length < MAX_PATH) {
        windows[3] = L'\0';  // "C:\"
        if (GetVolumeInformationW(windows, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) && serial)
            known = true;
    }
    // Either part is enough: the missing one is printed as zeros.
    if (!known)
        return kNotFound;

    wchar_t text[32];
    // Twelve hex digits of hardware address followed by eight of the serial make 20 characters,
    // within the 32-slot buffer.
    _snwprintf(text, 32, L"%02X%02X%02X%02X%02X%02X%08lX", hardware[0], hardware[1], hardware[2], hardware[3],
               hardware[4], hardware[5], static_cast<unsigned long>(serial));
    text[31] = L'\0';
    return AllocateBstr(text, code);
}

}  // namespace QuarneBase
