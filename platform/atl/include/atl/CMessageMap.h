#pragma once

#include <windows.h>

namespace atl {

// Something that handles window messages. The message map macros implement it:
//
//   BEGIN_MSG_MAP(CMyWindow)
//       MESSAGE_HANDLER(WM_TIMER, OnTimer)
//   END_MSG_MAP()
//
// with handlers LRESULT OnTimer(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled).
// A handler finds handled set to TRUE; clearing it lets the message go on to the next entry
// and finally to the default window procedure.
class CMessageMap {
public:
    // TRUE when the message was handled; result is then the message's answer.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result, DWORD mapId = 0) = 0;

protected:
    ~CMessageMap() = default;
};

}  // namespace atl

#define BEGIN_MSG_MAP(theClass)                                                               \
public:                                                                                       \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,             \
                              LRESULT& lResult, DWORD dwMsgMapID = 0) override                \
    {                                                                                         \
        BOOL bHandled = TRUE;                                                                 \
        (void)hWnd;                                                                           \
        (void)dwMsgMapID;                                                                     \
        (void)bHandled;

#define MESSAGE_HANDLER(msg, func)                                                            \
        if (uMsg == static_cast<UINT>(msg)) {                                                 \
            bHandled = TRUE;                                                                  \
            lResult = func(uMsg, wParam, lParam, bHandled);                                   \
            if (bHandled)                                                                     \
                return TRUE;                                                                  \
        }

#define END_MSG_MAP()                                                                         \
        return FALSE;                                                                         \
    }
