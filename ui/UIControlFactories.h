// The program's own control classes as the window kit creates them from layouts.
#pragma once

#include <functional>

namespace soui {
class SWindow;
}

typedef std::function<soui::SWindow*()> ControlFactory;

// "headctrl": the avatar control.
ControlFactory HeadPhotoCtrlFactory();
// "configspinitemctrl": the spin item of the clean-folder reminder.
ControlFactory ConfigSpinItemCtrlFactory();
// "radio2": the icon radio box.
ControlFactory RadioBox2Factory();
// "scrolltext": the scrolling text.
ControlFactory ScrollTextFactory();
