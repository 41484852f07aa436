// The window messages between the controller and its windows.
#pragma once

// To the controller's hidden window.
#define WM_SHOW_LOGIN_PANEL 2023
#define WM_SHOW_OPERATION_PANEL 2024
#define WM_SHOW_UPGRADE_PANEL 2025
// To the update window: wParam the percent, lParam a new[]-allocated UTF-8 setup path that the
// receiver deletes.
#define WM_UPGRADE_PROGRESS 3027
