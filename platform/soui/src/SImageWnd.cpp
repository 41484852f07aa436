/*
 * Draws a background colour, then one frame of the window's skin chosen by the "iconIndex"
 * attribute, so one multi-frame skin can show a different image in each control.
 */
#include "soui/SImageWnd.h"

#include "soui/SUtils.h"

namespace soui {

HRESULT SImageWnd::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name == L"iconIndex") {
        iconIndex_ = ParseInt(value, 0);
        if (!loading)
            Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, loading);
}

void SImageWnd::DrawBackground(SRenderTarget* target)
{
    const RECT rect = GetWindowRect();
    if (GetBkgndColor())
        target->FillSolidRect(rect, GetBkgndColor());
    if (GetSkin())
        GetSkin()->DrawByIndex(target, rect, iconIndex_);
}

}  // namespace soui
