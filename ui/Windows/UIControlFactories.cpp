// The program's own control classes as the window kit creates them from layouts.
#include "UIControlFactories.h"

#include <soui/SImageWnd.h>
#include <soui/SRadioBox2.h>
#include <soui/SScrollText.h>
#include <soui/SWindow.h>

#include "Controls/SConfigSpinItemCtrl.h"

ControlFactory ControlBaseFactory()
{
    // Each call of the returned function creates a new control on the heap; the cast hands the kit
    // a plain SWindow pointer.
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
    // Follows the same pattern for the kit's own scrolling text class, registered under the
    // program's name.
    return [] { return static_cast<soui::SWindow*>(new soui::SScrollText); };
}
