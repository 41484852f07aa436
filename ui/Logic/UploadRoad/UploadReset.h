// What a reset of the upload gives up. The operation window names it for each of its buttons; the
// upload road carries it out.
#pragma once

enum class UploadReset {
    // The result page's own reset after a task, and "继续上传": every task goes on as it is, and
    // what failed stays offered for the retry.
    kNothing,
    // The teacher cancels the scan's upload: the scan's failed pages are given up.
    kScan,
    // The teacher cancels the upload of the pictures chosen by hand: those that failed are given up.
    kManual,
};
