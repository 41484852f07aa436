// The library's named objects, obtained with QuarneBase::GetNamedObject.
#pragma once

#include <windows.h>
#include <unknwn.h>

// "DebugSetImpl": the settings in debugset.ini of the program folder. The object exists only while
// that file exists. A missing section or key gives HRESULT_FROM_WIN32(ERROR_NOT_FOUND), an integer
// that is not a decimal number DISP_E_TYPEMISMATCH; either leaves the out value as it was, so the
// caller's default stands. Values are read afresh on every call.
struct IDebugSet : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetString(LPCWSTR section, LPCWSTR key, BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt(LPCWSTR section, LPCWSTR key, LONG* value) = 0;
};

// "SoftwareHelpImpl": facts about this machine for crash reports.
struct ISoftwareHelp : public IUnknown {
    // The IPv4 address of the first network adapter that has one, as dotted text.
    virtual HRESULT STDMETHODCALLTYPE GetIpAddress(BSTR* address) = 0;
    // A stable code of this machine: 20 hex digits from the first adapter's hardware address and the
    // Windows volume's serial number.
    virtual HRESULT STDMETHODCALLTYPE GetPcCode(BSTR* code) = 0;
};

// {18BAEAC3-5CD3-40F8-89AC-A5877FD8BE5E}
inline constexpr IID IID_IDebugSet = {0x18baeac3, 0x5cd3, 0x40f8, {0x89, 0xac, 0xa5, 0x87, 0x7f, 0xd8, 0xbe, 0x5e}};
// {5472F4A1-9C4E-471D-904D-B48944C3E2D7}
inline constexpr IID IID_ISoftwareHelp = {0x5472f4a1, 0x9c4e, 0x471d, {0x90, 0x4d, 0xb4, 0x89, 0x44, 0xc3, 0xe2, 0xd7}};
// {A5790E82-D586-491B-A59B-9151041E5954}
inline constexpr CLSID CLSID_DebugSetImpl = {0xa5790e82, 0xd586, 0x491b, {0xa5, 0x9b, 0x91, 0x51, 0x04, 0x1e, 0x59, 0x54}};
// {C03B9C4A-5211-4FF0-BA11-81EB627076C2}
inline constexpr CLSID CLSID_SoftwareHelpImpl = {0xc03b9c4a, 0x5211, 0x4ff0, {0xba, 0x11, 0x81, 0xeb, 0x62, 0x70, 0x76, 0xc2}};

__CRT_UUID_DECL(IDebugSet, 0x18baeac3, 0x5cd3, 0x40f8, 0x89, 0xac, 0xa5, 0x87, 0x7f, 0xd8, 0xbe, 0x5e)
__CRT_UUID_DECL(ISoftwareHelp, 0x5472f4a1, 0x9c4e, 0x471d, 0x90, 0x4d, 0xb4, 0x89, 0x44, 0xc3, 0xe2, 0xd7)
