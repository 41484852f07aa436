// The program's own control classes as the window kit creates them from layouts.
#include "UIControlFactories.h"

#include <soui/SImageWnd.h>
#include <soui/SRadioBox2.h>
#include <soui/SScrollText.h>
#include <soui/SWindow.h>

#include "Controls/SConfigSpinItemCtrl.h"
#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "UIImp.h"

namespace {
// Uses PeekInstance rather than GetInstance, so asking for the photo never creates the controller.
// Before the controller exists, or after DestroyInstance has cleared it, the path is empty.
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
    // The avatar control is handed the function, not a path, so each call made through it reads
    // the session's path as it stands at that moment.
    return [] { return static_cast<soui::SWindow*>(new SHeadPhotoCtrl(&SignedInPhotoPath)); };
}

ControlFactory ControlBaseFactory()
{
    return [] { return static_cast<soui::SWindow*>(new SControlBase); };
}

ControlFactory ConfigSpinItemCtrlFactory()
{
    return [] { return static_cast<soui::SWindow*>(new SConfigSpinItemCtrl); };
}

ControlFactory RadioBox2Factory()
{
    return [] { return static_cast<soui::SWindow*>(new soui::SRadioBox2); };
}

ControlFactory ScrollTextFactory()
{
    return [] { return static_cast<soui::SWindow*>(new soui::SScrollText); };
}
