#pragma once

// The interfaces and classes of the test server library, shared with the tests that load it.

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

struct ICounter : IUnknown {
    STDMETHOD(Add)(LONG amount, LONG* total) = 0;
};
__CRT_UUID_DECL(ICounter, 0x2e979f99, 0xa664, 0x4f98, 0xb4, 0xac, 0xe4, 0xee, 0xdd, 0x82, 0x03, 0xed)

struct INamed : IUnknown {
    STDMETHOD(SetName)(BSTR name) = 0;
    STDMETHOD(GetName)(BSTR* name) = 0;
};
__CRT_UUID_DECL(INamed, 0x49bb345c, 0x4896, 0x4516, 0x91, 0xde, 0x84, 0x2d, 0x9a, 0x37, 0x5f, 0x50)

// A counter with a name: answers ICounter and INamed.
static const CLSID CLSID_TestCounter = {0x998c31fa, 0x6f28, 0x405b, {0x8e, 0x81, 0x65, 0xfb, 0x3f, 0xfd, 0x12, 0xcf}};
// A class whose construction always fails with E_ACCESSDENIED.
static const CLSID CLSID_TestBroken = {0xed19b32a, 0x41eb, 0x457e, {0xb1, 0x94, 0x7d, 0xed, 0xd2, 0x6b, 0x59, 0x11}};
// A class id the library does not serve.
static const CLSID CLSID_TestUnknown = {0xf6fffd80, 0xfc1a, 0x40c2, {0x9c, 0x11, 0x29, 0xf0, 0xb0, 0x6f, 0x9e, 0x64}};

typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* DllEntryFunction)();
typedef LONG(STDAPICALLTYPE* LockCountFunction)();
