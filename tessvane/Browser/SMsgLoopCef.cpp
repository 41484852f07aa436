/*
 * Runs any pending browser-library work, then the kit's own idle step.
 */
#include "SMsgLoopCef.h"

#include <cef/CefApp.h>

BOOL SMsgLoopCef::OnIdle(int count)
{
    CefDoMessageLoopWork();
    return soui::SMessageLoop::OnIdle(count);
}
