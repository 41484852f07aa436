// Until each of the program's own controls is in place, its layout element is built as the kit
// control closest to it, so that every layout loads.
#include "UIControlFactories.h"

#include <soui/SImageWnd.h>
#include <soui/SRadioBox.h>
#include <soui/SStatic.h>
#include <soui/SWindow.h>

#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "UIImp.h"

namespace {
std::wstring SignedInPhotoPath()
{
    std::wstring photo;
    if (CUIImp* controller = CUIImp::PeekInstance())
        controller->GetPhotoPath(photo);
    return photo;
}
}  // namespace

ControlFactory HeadPhotoCtrlFactory()
{
    return [] { return static_cast<soui::SWindow*>(new SHeadPhotoCtrl(&SignedInPhotoPath)); };
}

ControlFactory ConfigSpinItemCtrlFactory()
{
    return [] { return new soui::SWindow; };
}

ControlFactory RadioBox2Factory()
{
    return [] { return static_cast<soui::SWindow*>(new soui::SRadioBox); };
}

ControlFactory ScrollTextFactory()
{
    return [] { return static_cast<soui::SWindow*>(new soui::SStatic); };
}
