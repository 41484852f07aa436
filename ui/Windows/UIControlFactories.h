// The program's own control classes as the window kit creates them from layouts.
#pragma once

#include <functional>

namespace soui {
class SWindow;
}

typedef std::function<soui::SWindow*()> ControlFactory;

// "controlbase": the base of the program's composite controls.
ControlFactory ControlBaseFactory();
// "configspinitemctrl": the labelled number field with up and down buttons.
ControlFactory ConfigSpinItemCtrlFactory();
// "radio2": the icon radio box.
ControlFactory RadioBox2Factory();
// "scrolltext": the scrolling text.
ControlFactory ScrollTextFactory();
