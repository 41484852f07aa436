// The process-wide log controller behind GetLogController, XLogV and AssertOut.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CriticalSection.h"
#include "QuarneBase/ILogController.h"

namespace QuarneBase {

// Lives for the whole process and is never deleted, so no appender is closed under a lock that a
// thread ended by process exit still holds. Its reference count has no effect.
class LogController final : public ILogController {
public:
    static LogController& Instance();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Init(BSTR settingsFile, BSTR programFolder) override;
    HRESULT STDMETHODCALLTYPE AddAppender(BSTR name, ILogAppender* appender, BSTR attributes) override;
    HRESULT STDMETHODCALLTYPE SetMemoryLog(IMemoryAppender* memoryLog) override;
    HRESULT STDMETHODCALLTYPE Uninit() override;

    // Hands one line, stamped with the local time and the calling thread, to every appender. The
    // lock makes each line reach each appender whole and in one order.
    void WriteLine(ULONG level, LPCWSTR module, LPCWSTR text);

private:
    LogController() = default;

    CriticalSection m_lock;
    std::wstring m_programFolder;
    std::vector<std::pair<std::wstring, ILogAppender*>> m_appenders;
    IMemoryAppender* m_memoryLog = nullptr;
};

}  // namespace QuarneBase
