// The log appender that keeps the most recent lines in memory.
#pragma once

#include <deque>
#include <string>

#include "ComObject.h"
#include "CriticalSection.h"
#include "LogLine.h"
#include "QuarneBase/ILogController.h"

namespace QuarneBase {

// Implements both the appender interface that the controller writes through and the memory-log
// interface for reading lines back. Configure, Write and the reading methods share m_lines and
// m_capacity under m_lock; m_layout is never changed after construction, so Write reads it outside
// the lock.
class MemoryAppender final : public ComObject<ILogAppender, IMemoryAppender> {
public:
    HRESULT STDMETHODCALLTYPE Configure(LPCWSTR attributes, LPCWSTR programFolder) override;
    HRESULT STDMETHODCALLTYPE Write(const SYSTEMTIME* time, ULONG threadId, ULONG level, LPCWSTR module,
                                    LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE Close() override;

    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetLine(ULONG index, BSTR* line) override;
    HRESULT STDMETHODCALLTYPE Clear() override;

private:
    CriticalSection m_lock;
    size_t m_capacity = 1000;
    LogLineLayout m_layout;
    std::deque<std::wstring> m_lines;
};

}  // namespace QuarneBase
