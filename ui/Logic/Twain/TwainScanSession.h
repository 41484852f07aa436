// CTwainScanSession: a scan through the TWAIN scanner layer: the start, the cancel and the stop,
// the scanner's errors, and the window messages the source waits for. Nothing in the program
// starts it; the folder monitor is the scanning road in use.
//
// Lives on ScannerThread. The scanner wrapper is made, used and deleted there only, so every
// TWAIN triplet is sent from that one thread, as the data source manager requires. Entries called
// on other threads (a window message, a cancel, a release) post their work to ScannerThread
// through the host; two ends of a scan (a cancel and a refused source, say) cannot free the
// wrapper twice. What the scan means for the windows goes to the host.
#pragma once

#include <windows.h>

#include <QuarneBase/IDataStruct.h>
#include <base/lock.h>
#include <base/task.h>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "Twain/ITWainErrorHandler.h"
#include "Twain/ITwainErrorObserver.h"
#include "Twain/ITwainScanHost.h"
#include "Twain/TwainHelp.h"

class CTWAINWrapper_Scanner;

class CTwainScanSession : public CTwainHelp, public ITWainErrorHandler, public ITwainErrorObserver {
public:
    // host and imageObserver (which takes each saved page) outlive the session.
    CTwainScanSession(ITwainScanHost* host, IImageSaveObserver* imageObserver);
    ~CTwainScanSession() override;

    // ScannerThread: lets the teacher select a source and enables it; a start replaces a wrapper
    // left by an earlier one.
    HRESULT _ScannerThread_StartScan();
    // Any thread: the cancel is carried out on ScannerThread.
    HRESULT CancelScan();
    // ScannerThread: ends the transfer, cancels the scan and deletes the wrapper.
    HRESULT _ScannerThread_StopScan();
    // Any thread: posts the wrapper's deletion to ScannerThread.
    void ReleaseScanner();
    bool HasScanner();
    // Whole seconds since the last scan started.
    int SecondsSinceScanStart() const;

    // ITWainErrorHandler: the teacher's cancel stops the scan; every code is logged by its name.
    HRESULT OnTwainError(int code) override;
    // ITwainErrorObserver: forwards to OnTwainError.
    void OnError(int code) override;
    // A window message as a keyed record ("hwnd", "message", "wParam", "lParam", "time", "pt.x",
    // "pt.y") for the scanner's event filter, which runs on ScannerThread; any thread.
    HRESULT DispatchTwainMessage(IDataStruct* record);

    // CTwainHelp: the session's own helper part is never started; the wrapper's helper does the
    // scan.
    int ShouldTransfer(const TW_IMAGEINFO& info) override;
    void OnImagesTransferred(const ImageSaveRecord& endRecord) override;

private:
    CTwainScanSession(const CTwainScanSession&) = delete;
    CTwainScanSession& operator=(const CTwainScanSession&) = delete;

    HRESULT _ScannerThread_ReleaseScanner();
    HRESULT _ScannerThread_CancelScan();
    HRESULT _ScannerThread_ProcessTwainMessage(MSG message);
    // The wrapper, for a task on ScannerThread (which alone deletes it).
    CTWAINWrapper_Scanner* ScannerOfThisThread();

    ITwainScanHost* m_host;
    IImageSaveObserver* m_imageObserver;
    // Guards the pointer only; ScannerThread alone makes, uses and deletes the wrapper.
    base::Lock m_scannerLock;
    CTWAINWrapper_Scanner* m_pScanner = nullptr;
    volatile LONG m_scanStartTick = 0;
};

DISABLE_RUNNABLE_METHOD_REFCOUNT(CTwainScanSession);
