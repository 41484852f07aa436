// Time-outs of the transfers and the size bound of a download, read from the settings object for
// each call.
#pragma once

#include <windows.h>

namespace Cobrel {

// What one download may write, in KiB: far above any label archive or head photo, and the same
// bound the label client puts on what it unpacks from an archive.
constexpr LONG kDownloadLimitKb = 256 * 1024;

struct TransferSettings {
    LONG connectTimeoutSeconds = 30;
    LONG requestTimeoutSeconds = 120;
    LONG downloadTimeoutSeconds = 3600;
    LONG downloadLimitKb = kDownloadLimitKb;

    // The defaults above, replaced by each positive value found in section "cobrel"; the size bound
    // only by a lower one.
    static TransferSettings Read();
};

}  // namespace Cobrel
