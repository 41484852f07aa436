// CTWAINWrapper_Scanner: the scanner as the controller sees it. It owns one CTwainHelp, hands the
// controller's image observer to it, and turns the helper's error codes into named log lines and
// calls of the controller's error handler.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ScannerMonitor/ImageSaveObserver.h"
#include "Twain/ITWainErrorHandler.h"
#include "Twain/ITwainErrorObserver.h"
#include "Twain/TwainHelp.h"

struct IDebugSet;

class CTWAINWrapper_Scanner : public ITwainErrorObserver {
public:
    CTWAINWrapper_Scanner();
    ~CTWAINWrapper_Scanner() override;

    bool Open(IImageSaveObserver* imageObserver, HWND parent, ITWainErrorHandler* errorHandler);
    // The last error code when a source was selected, else -1.
    int SelectSource(bool* accepted);
    // Sets the scan parameters (from the settings object, when given) and enables the source; the
    // last error code.
    int StartScan(const std::string& folder, IDebugSet* settings);
    int CancelScan();
    void RaiseError(int code);
    // ITwainErrorObserver
    void OnError(int code) override { RaiseError(code); }

    // A window message for the helper's event filter.
    int ProcessMessage(MSG* message);
    void CloseSource();

    CTwainHelp* GetHelp() const { return m_help.get(); }
    bool LastSelection() const { return m_selected; }
    int LastError() const { return m_lastError; }

private:
    CTWAINWrapper_Scanner(const CTWAINWrapper_Scanner&) = delete;
    CTWAINWrapper_Scanner& operator=(const CTWAINWrapper_Scanner&) = delete;

    int m_lastError = 0;
    ITWainErrorHandler* m_errorHandler = nullptr;
    IImageSaveObserver* m_imageObserver = nullptr;
    HANDLE m_stopEvent = nullptr;
    std::unique_ptr<CTwainHelp> m_help;
    bool m_selected = false;
};
