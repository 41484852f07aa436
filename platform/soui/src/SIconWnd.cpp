/*
 * Shows one icon, loaded through the application from the "src" attribute, centred in the
 * control's rectangle. The icon's pixel size is read once when the icon loads and also serves as
 * the control's desired size. The icon handle is owned here and is destroyed when it is replaced
 * and in the destructor.
 */
#include "soui/SIconWnd.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

namespace soui {

SIconWnd::~SIconWnd()
{
    if (icon_)
        DestroyIcon(icon_);
}

HRESULT SIconWnd::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    if (name != L"src")
        return SWindow::SetAttribute(name, value, loading);
    if (icon_) {
        DestroyIcon(icon_);
        icon_ = nullptr;
    }
    iconSize_ = {0, 0};
    if (SApplication::GetInstance())
        icon_ = SApplication::GetInstance()->LoadIconRes(value);
    // GetIconInfo hands back bitmap copies, which must be deleted below. A monochrome icon has no
    // colour bitmap and its mask stacks two halves, so a 32x64 mask gives a 32x32 icon.
    ICONINFO info = {};
    if (icon_ && GetIconInfo(icon_, &info)) {
        BITMAP bitmap = {};
        if (GetObject(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
            iconSize_.cx = bitmap.bmWidth;
            iconSize_.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
        }
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    if (!loading) {
        RequestRelayout();
        Invalidate();
    }
    return S_OK;
}

SIZE SIconWnd::GetDesiredSize(const RECT&)
{
    return iconSize_;
}

void SIconWnd::DrawBackground(SRenderTarget* target)
{
    SWindow::DrawBackground(target);
    if (!icon_)
        return;
    const RECT rect = GetWindowRect();
    const LONG x = rect.left + ((rect.right - rect.left) - iconSize_.cx) / 2;
    const LONG y = rect.top + ((rect.bottom - rect.top) - iconSize_.cy) / 2;
    target->DrawIcon(icon_, RECT{x, y, x + iconSize_.cx, y + iconSize_.cy});
}

}  // namespace soui
