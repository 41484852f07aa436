/*
 * Wraps one CTwainHelp for the controller. Open creates the helper and registers this object as
 * its error observer, so every helper error returns through OnError to RaiseError. RaiseError
 * records the code as the last error, logs its name and passes it to the controller's error
 * handler. SelectSource, StartScan and CancelScan report that last error, with 0 meaning success.
 * StartScan reads the settings before it negotiates and enables the source, and ProcessMessage
 * feeds window messages to the helper.
 */
#include "Twain/TWAINWrapper_Scanner.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "TextEncoding.h"
#include "Twain/CustomTwainErrorCode.h"
#include "XLog.h"
#include "AssertOut.h"

namespace {
const wchar_t kSourceName[] = L"TWAINWrapper_Scanner";
}

// The event is auto-reset and starts unsignalled.
CTWAINWrapper_Scanner::CTWAINWrapper_Scanner() : m_stopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CTWAINWrapper_Scanner::~CTWAINWrapper_Scanner()
{
    XLog(64, L"扫描仪析构1");
    XLog(64, L"扫描仪析构3");
    // The helper is destroyed first; its destructor closes its manager and its own duplicate of
    // the event, and it only sends triplets from the thread that called Open.
    m_help.reset();
    XLog(64, L"扫描仪析构2");
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

bool CTWAINWrapper_Scanner::Open(IImageSaveObserver* imageObserver, HWND parent, ITWainErrorHandler* errorHandler)
{
    m_imageObserver = imageObserver;
    m_errorHandler = errorHandler;
    // A second Open destroys the previous helper, which closes its manager, before a new one is
    // loaded.
    m_help.reset(new CTwainHelp);
    m_help->InitTwain(parent, this, imageObserver);
    if (!m_stopEvent)
        OMBI_ASSERT_OUT(L"TwainCpp", L"m_stopEvent", L"no stop event");
    // The helper keeps a duplicate of the event, so this handle is still closed separately in the
    // destructor.
    m_help->SetStopEvent(m_stopEvent);
    return true;
}

int CTWAINWrapper_Scanner::SelectSource(bool* accepted)
{
    m_selected = m_help && m_help->SelectSource(accepted);
    // A failed or refused selection gives -1, whatever the last error was.
    return m_selected ? m_lastError : -1;
}

int CTWAINWrapper_Scanner::StartScan(const std::string& folder, IDebugSet* settings)
{
    if (!m_help) {
        OMBI_ASSERT_OUT(kSourceName, L"m_help", L"no TWAIN helper");
        return m_lastError;
    }
    const ScanParameters parameters = ReadScanParameters(settings);
    const bool negotiated = m_help->NegotiateCapabilities(parameters);
    XLog(32, L"扫描仪设置参数返回结果：%d", negotiated ? 1 : 0);
    // A step that failed without raising a code must not read as a good start.
    if (!negotiated)
        return m_lastError ? m_lastError : -1;
    if (m_help->StartTransfer(folder, false)) {
        XLog(32, L"扫描仪调用StartScan返回正确");
        // A code raised by a capability step during negotiation is cleared once the source is
        // enabled.
        m_lastError = 0;
    } else {
        XLog(32, L"扫描仪调用StartScan返回失败");
        if (m_lastError == 0)
            m_lastError = -1;
    }
    return m_lastError;
}

int CTWAINWrapper_Scanner::CancelScan()
{
    if (!m_help) {
        OMBI_ASSERT_OUT(kSourceName, L"m_help", L"no TWAIN helper");
    } else if (m_help->IsLoaded()) {
        m_help->Stop();
    }
    XLog(32, L"扫描仪调用CancelScan返回正确");
    // Cancelling always reports success and clears the last error, even when there is no helper.
    m_lastError = 0;
    return 0;
}

void CTWAINWrapper_Scanner::RaiseError(int code)
{
    m_lastError = code;
    const std::wstring name = Utf8ToWide(GetTwainErrorName(code));
    XLog(64, L"CTWAINWrapper_Scanner::RaiseError, Msg: %s", name.c_str());
    if (m_errorHandler)
        m_errorHandler->OnTwainError(code);
}

int CTWAINWrapper_Scanner::ProcessMessage(MSG* message)
{
    return m_help ? m_help->ProcessEvent(message) : 0;
}

void CTWAINWrapper_Scanner::CloseSource()
{
    if (m_help)
        m_help->CloseSource();
}
