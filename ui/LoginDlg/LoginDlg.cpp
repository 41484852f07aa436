/*
 * Builds the sign-in window from the layout resource XML_MAINWND.
 */
#include "LoginDlg/LoginDlg.h"

CLoginDlg::CLoginDlg() : soui::SHostWnd(L"LAYOUT:XML_MAINWND") {}
