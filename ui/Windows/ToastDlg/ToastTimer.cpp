/*
 * Supplies the default IToastTimer: a function-local static that forwards to the base library's
 * SetTimer and KillTimer. Every manager built without its own timer shares this one instance.
 */
#include "ToastDlg/ToastTimer.h"

#include <QuarneBase/QuarneBaseApi.h>

namespace {

class CBaseLibraryToastTimer final : public IToastTimer {
public:
    HRESULT SetTimer(ULONG milliseconds, ICallbackTimer* sink, ULONG* timerId) override
    {
        return QuarneBase::SetTimer(milliseconds, FALSE, sink, 0, timerId);
    }
    HRESULT KillTimer(ULONG timerId) override { return QuarneBase::KillTimer(timerId); }
};

}  // namespace

IToastTimer* BaseLibraryToastTimer()
{
    static CBaseLibraryToastTimer timer;
    return &timer;
}
