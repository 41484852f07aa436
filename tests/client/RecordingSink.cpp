/*
 * Implements the shared journal and the recording sink. Each callback formats its name and
 * arguments into one wide line and hands it to Record. Record keeps the passed record pointer,
 * prefixes the sink's name and appends the line to the shared journal under the journal's mutex,
 * then runs any one-shot action queued with OnNextCall. The reference count is interlocked and
 * never frees the sink. It starts at 1 for the owning test, so OutsideReferences subtracts that
 * one.
 */
#include "RecordingSink.h"

#include <functional>

namespace {

// Non-null text is quoted and copied by its stored BSTR length, not up to the first null. A null
// BSTR prints as NULL, so L"x" gives 'x', an empty BSTR gives '' and null gives NULL.
std::wstring Text(BSTR text)
{
    return text ? L"'" + std::wstring(text, SysStringLen(text)) + L"'" : L"NULL";
}

}  // namespace

void Journal::Write(const std::wstring& line)
{
    // Fan-outs on other threads may write while the test thread reads or clears, so every access
    // takes the same mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
}

std::vector<std::wstring> Journal::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    return m_lines;
}

void Journal::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

RecordingSink::RecordingSink(const wchar_t* name, std::shared_ptr<Journal> journal)
    : m_name(name), m_journal(std::move(journal))
{
}

HRESULT RecordingSink::QueryInterface(REFIID iid, void** object)
{
    // A null out pointer is refused before anything is written.
    if (!object)
        return E_POINTER;
    // Both accepted interfaces hand out the same pointer, and a reference is added for the caller
    // as COM requires.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IThinOmbiClientExt)) {
        *object = static_cast<IThinOmbiClientExt*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The test owns the sink; counting only shows who still holds it.
ULONG RecordingSink::AddRef()
{
    // Release only decrements and never deletes, because the sink lives in the test's own storage.
    return static_cast<ULONG>(InterlockedIncrement(&m_refCount));
}

ULONG RecordingSink::Release()
{
    return static_cast<ULONG>(InterlockedDecrement(&m_refCount));
}

HRESULT RecordingSink::Record(const std::wstring& call, IDataStruct* record)
{
    // A null record leaves the previous pointer, so LastRecord shows the last non-null record
    // received.
    if (record)
        m_lastRecord = record;
    m_journal->Write(m_name + L" " + call);
    // Swapping empties m_nextCall before the action runs. The action therefore runs at most once,
    // even if it makes the sink receive another call, and an action queued from inside it applies
    // to a later call.
    if (m_nextCall) {
        std::function<void()> action;
        action.swap(m_nextCall);
        action();
    }
    // A failure result must not stop the fan-out.
    return E_FAIL;
}

HRESULT RecordingSink::OnReservedA(LONG_PTR) { return Record(L"OnReservedA"); }
HRESULT RecordingSink::OnReservedB(LONG_PTR) { return Record(L"OnReservedB"); }
HRESULT RecordingSink::OnReservedC(LONG_PTR) { return Record(L"OnReservedC"); }
HRESULT RecordingSink::OnLogin(IDataStruct* result) { return Record(L"OnLogin", result); }
HRESULT RecordingSink::OnReservedD(LONG_PTR) { return Record(L"OnReservedD"); }
HRESULT RecordingSink::OnCreateSheetPlan(IDataStruct* result) { return Record(L"OnCreateSheetPlan", result); }
HRESULT RecordingSink::OnFindSheetPlan(IDataStruct* result) { return Record(L"OnFindSheetPlan", result); }
HRESULT RecordingSink::OnGetExamList(IDataStruct* result) { return Record(L"OnGetExamList", result); }

HRESULT RecordingSink::on_server_connect(int status)
{
    return Record(L"on_server_connect " + std::to_wstring(status));
}

// For example, status 0, task "t1" and a null url give "OnUploadStart 0 't1' NULL".
HRESULT RecordingSink::OnUploadStart(int status, BSTR taskId, BSTR url)
{
    return Record(L"OnUploadStart " + std::to_wstring(status) + L" " + Text(taskId) + L" " + Text(url));
}

HRESULT RecordingSink::OnUploadFiles(int errorCode, BSTR filePath)
{
    return Record(L"OnUploadFiles " + std::to_wstring(errorCode) + L" " + Text(filePath));
}

HRESULT RecordingSink::OnUploadStop(int code, BSTR text)
{
    return Record(L"OnUploadStop " + std::to_wstring(code) + L" " + Text(text));
}

HRESULT RecordingSink::OnCheckUpdate(int state, int version, BSTR name)
{
    return Record(L"OnCheckUpdate " + std::to_wstring(state) + L" " + std::to_wstring(version) + L" " + Text(name));
}

HRESULT RecordingSink::OnDownloadUpdate(int state, int percent, BSTR path)
{
    return Record(L"OnDownloadUpdate " + std::to_wstring(state) + L" " + std::to_wstring(percent) + L" " + Text(path));
}

// Only module and action are printed; param is kept as the last record.
HRESULT RecordingSink::OnHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param)
{
    return Record(L"OnHttpRequest " + std::to_wstring(reserved) + L" " + Text(module) + L" " + Text(action), param);
}
