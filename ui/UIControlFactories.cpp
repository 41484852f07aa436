// Until each of the program's own controls is in place, its layout element is built as the kit
// control closest to it, so that every layout loads.
#include "UIControlFactories.h"

#include <soui/SImageWnd.h>
#include <soui/SRadioBox.h>
#include <soui/SStatic.h>
#include <soui/SWindow.h>

ControlFactory HeadPhotoCtrlFactory()
{
    return [] { return static_cast<soui::SWindow*>(new soui::SImageWnd); };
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
