/*
 * Implements the single process-wide log controller. Init records the program folder, AddAppender
 * configures each appender against that folder and keeps it under a name, and WriteLine passes
 * each line to the kept appenders in order. One critical section guards the folder, the appender
 * list and the memory log. Uninit closes and releases everything and forgets the folder, after
 * which AddAppender falls back to GetProgramFolder until Init runs again.
 */
#include "LogController.h"

#include "AppDir.h"

namespace QuarneBase {

LogController& LogController::Instance()
{
    // A heap object reached through a function-local static: it is built once, on the first call,
    // and never destroyed.
    static LogController* const instance = new LogController();
    return *instance;
}

HRESULT LogController::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ILogController)) {
        *object = static_cast<ILogController*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT LogController::Init(BSTR, BSTR programFolder)
{
    // The whole set-up travels in the appenders' attribute texts; the settings file adds nothing.
    if (!programFolder || !*programFolder)
        return E_INVALIDARG;
    CriticalSectionLock lock(m_lock);
    m_programFolder = programFolder;
    return S_OK;
}

HRESULT LogController::AddAppender(BSTR name, ILogAppender* appender, BSTR attributes)
{
    if (!name || !appender)
        return E_INVALIDARG;
    CriticalSectionLock lock(m_lock);
    // Copied, so a missing Init can be covered by GetProgramFolder without storing that result.
    std::wstring folder = m_programFolder;
    if (folder.empty())
        GetProgramFolder(folder);
    // Configure runs before anything is stored, so a rejected configuration leaves any appender
    // already under this name in place.
    const HRESULT result = appender->Configure(attributes, folder.c_str());
    if (FAILED(result))
        return result;
    appender->AddRef();
    // A name already present replaces the old appender, which is closed and released; the entry
    // keeps its place in the list.
    for (auto& entry : m_appenders) {
        if (entry.first == name) {
            entry.second->Close();
            entry.second->Release();
            entry.second = appender;
            return S_OK;
        }
    }
    m_appenders.emplace_back(name, appender);
    return S_OK;
}

HRESULT LogController::SetMemoryLog(IMemoryAppender* memoryLog)
{
    CriticalSectionLock lock(m_lock);
    // AddRef before Release keeps the count right when the same object is set twice.
    if (memoryLog)
        memoryLog->AddRef();
    if (m_memoryLog)
        m_memoryLog->Release();
    m_memoryLog = memoryLog;
    return S_OK;
}

HRESULT LogController::Uninit()
{
    CriticalSectionLock lock(m_lock);
    for (auto& entry : m_appenders) {
        entry.second->Close();
        entry.second->Release();
    }
    m_appenders.clear();
    if (m_memoryLog) {
        m_memoryLog->Release();
        m_memoryLog = nullptr;
    }
    m_programFolder.clear();
    return S_OK;
}

void LogController::WriteLine(ULONG level, LPCWSTR module, LPCWSTR text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    const ULONG threadId = GetCurrentThreadId();
    CriticalSectionLock lock(m_lock);
    // A null module reaches appenders as an empty string.
    for (const auto& entry : m_appenders)
        entry.second->Write(&now, threadId, level, module ? module : L"", text);
}

}  // namespace QuarneBase
