// The check mode, process-wide: how the platform marks the sheets of the plans created from now
// on. Set by the operation window's mode buttons, read when an exam list is requested and when a
// marking plan is created.
#pragma once

enum CheckMode {
    kCheckModeManual = 0,
    kCheckModeComputer = 1,
};

int GetCheckMode();
void SetCheckMode(int mode);
