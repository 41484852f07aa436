// A look into host windows for tests and harnesses: the control tree as text, events fired and
// texts set by control name, and the window rendered into a PNG (also without a display).
//
// Another process reaches a host through WM_COPYDATA (when the application enables the probe)
// with dwData kCopyDataId and a UTF-16 command; wParam is the window that receives the answer,
// again as WM_COPYDATA with kCopyDataId:
//   dump                      the tree (DumpTree)
//   fire <name> <event id>    "ok" or "error: ..."
//   settext <name> <text>     "ok" or "error: ..."
//   render <png path>         "ok" or "error: ..."
//   select <name> <index>     the page of a tab control, the entry of a combo view or the item
//                             of a tile view; "ok" or "error: ..."
#pragma once

#include <windows.h>

#include <string>

namespace soui {

class SHostWnd;
class SWindow;

class SProbe {
public:
    static const ULONG_PTR kCopyDataId = 0x50524F42;

    // One line per control, indented by depth:
    //   name class=imgbtn visible=1 enabled=1 checked=0 text="..." skin=skin_x rect=l,t,r,b
    static std::wstring DumpTree(SHostWnd* host);
    static std::wstring DumpControl(SWindow* window);
    static bool FireEvent(SHostWnd* host, const std::wstring& name, int eventId);
    static bool SetText(SHostWnd* host, const std::wstring& name, const std::wstring& text);
    static bool RenderToPng(SHostWnd* host, const std::wstring& path);
    static bool Select(SHostWnd* host, const std::wstring& name, int index);

    // Runs one command; the answer text goes to answer.
    static bool RunCommand(SHostWnd* host, const std::wstring& command, std::wstring* answer);
    static bool HandleCopyData(SHostWnd* host, HWND replyTo, const COPYDATASTRUCT* data);
};

}  // namespace soui
