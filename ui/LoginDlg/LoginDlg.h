// The sign-in window: a host window over the layout "XML_MAINWND".
#pragma once

#include <soui/SHostWnd.h>

class CLoginDlg : public soui::SHostWnd {
public:
    CLoginDlg();
};
