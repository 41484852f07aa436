// The sink of the library's timers (QuarneBase::SetTimer).
#pragma once

#include <windows.h>
#include <unknwn.h>

// OnTimer runs on the thread that set the timer, from that thread's message loop.
struct ICallbackTimer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnTimer(ULONG timerId, ULONG_PTR userData, ULONG tickCount) = 0;
};

// {F6D8912B-563E-4F16-AB39-C88083E67402}
inline constexpr IID IID_ICallbackTimer = {0xf6d8912b, 0x563e, 0x4f16, {0xab, 0x39, 0xc8, 0x80, 0x83, 0xe6, 0x74, 0x02}};

__CRT_UUID_DECL(ICallbackTimer, 0xf6d8912b, 0x563e, 0x4f16, 0xab, 0x39, 0xc8, 0x80, 0x83, 0xe6, 0x74, 0x02)
