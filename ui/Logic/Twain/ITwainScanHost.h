// What a TWAIN scan session asks of the program that owns it (the controller). Called on
// ScannerThread unless said otherwise; what touches a window the controller posts to the UI
// thread.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include <base/task.h>

class ITwainScanHost {
public:
    // Any thread: runs the task on ScannerThread, after delayMs when positive; false (the task
    // deleted) when that thread does not run.
    virtual bool PostScannerTask(base::Task* task, int64_t delayMs) = 0;
    // Before a scan: the folder for the pages (ANSI code page, as the settings give it) and the
    // window the data source manager takes as its parent. A failure when there is nothing to show
    // the scan in: no scan starts.
    virtual HRESULT PrepareTwainScan(std::string& folder, HWND& parent) = 0;
    // The source-selection dialog opens (true) or has closed (false).
    virtual void OnTwainSourceSelecting(bool selecting) = 0;
    // The selection ended without a source; accepted false: the source's make is not supported.
    virtual void OnTwainSourceNotSelected(int lastError, bool accepted) = 0;
    // The selected source could not be started.
    virtual void OnTwainScanInitFailed() = 0;
    // The source is enabled: its pages will follow.
    virtual void OnTwainScanStarted() = 0;
    // Any thread: the scanner layer reported a cancel (the teacher closed the source selection or
    // cancelled at the scanner). It ends the scanner's own scan, if one runs, and nothing else.
    virtual void OnTwainScanCancelled() = 0;
    // The transfers of the scan have ended.
    virtual void OnTwainImagesTransferred() = 0;

protected:
    ~ITwainScanHost() = default;
};
