/*
 * Builds the update window on the layout resource XML_Upgrade.
 */
#include "UpgradeDlg/UpgradeDlg.h"

CUpgradeDlg::CUpgradeDlg() : soui::SHostWnd(L"LAYOUT:XML_Upgrade") {}
