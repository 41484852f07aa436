// A callback sink that writes every call it receives as one line into a journal, which several
// sinks may share, so that a test sees the order of calls across sinks.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OmbiClient/IThinOmbiClient.h"

class Journal {
public:
    void Write(const std::wstring& line);
    std::vector<std::wstring> Lines() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_lines;
};

class RecordingSink : public IThinOmbiClientExt {
public:
    // Each line starts with name and a blank.
    RecordingSink(const wchar_t* name, std::shared_ptr<Journal> journal);
    virtual ~RecordingSink() = default;

    // References held by others than the test that owns the sink.
    LONG OutsideReferences() const { return m_refCount - 1; }

    // The last record passed to OnLogin, OnGetExamList, ... or OnHttpRequest (borrowed; only
    // for comparing pointers).
    IDataStruct* LastRecord() const { return m_lastRecord; }

    // Runs once, inside the next call the sink receives.
    void OnNextCall(std::function<void()> action) { m_nextCall = std::move(action); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnReservedA(LONG_PTR value) override;
    HRESULT STDMETHODCALLTYPE OnReservedB(LONG_PTR value) override;
    HRESULT STDMETHODCALLTYPE OnReservedC(LONG_PTR value) override;
    HRESULT STDMETHODCALLTYPE OnLogin(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnReservedD(LONG_PTR value) override;
    HRESULT STDMETHODCALLTYPE OnCreateSheetPlan(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnFindSheetPlan(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE OnGetExamList(IDataStruct* result) override;
    HRESULT STDMETHODCALLTYPE on_server_connect(int status) override;
    HRESULT STDMETHODCALLTYPE OnUploadStart(int status, BSTR taskId, BSTR url) override;
    HRESULT STDMETHODCALLTYPE OnUploadFiles(int errorCode, BSTR filePath) override;
    HRESULT STDMETHODCALLTYPE OnUploadStop(int code, BSTR text) override;
    HRESULT STDMETHODCALLTYPE OnCheckUpdate(int state, int version, BSTR name) override;
    HRESULT STDMETHODCALLTYPE OnDownloadUpdate(int state, int percent, BSTR path) override;
    HRESULT STDMETHODCALLTYPE OnHttpRequest(int reserved, BSTR module, BSTR action, IDataStruct* param) override;

private:
    HRESULT Record(const std::wstring& call, IDataStruct* record = nullptr);

    std::wstring m_name;
    std::shared_ptr<Journal> m_journal;
    volatile LONG m_refCount = 1;
    IDataStruct* m_lastRecord = nullptr;
    std::function<void()> m_nextCall;
};
