// Time-outs of the transfers, read from the settings object for each call.
#pragma once

#include <windows.h>

namespace Cobrel {

struct TransferSettings {
    LONG connectTimeoutSeconds = 30;
    LONG requestTimeoutSeconds = 120;
    LONG downloadTimeoutSeconds = 3600;

    // The defaults above, replaced by each positive value found in section "cobrel".
    static TransferSettings Read();
};

}  // namespace Cobrel
