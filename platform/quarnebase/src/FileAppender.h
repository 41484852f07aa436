// The log appender that writes UTF-8 lines to a file.
#pragma once

#include <string>

#include "ComObject.h"
#include "CriticalSection.h"
#include "LogLine.h"
#include "QuarneBase/ILogController.h"

namespace QuarneBase {

class FileAppender final : public ComObject<ILogAppender> {
public:
    ~FileAppender() override;

    HRESULT STDMETHODCALLTYPE Configure(LPCWSTR attributes, LPCWSTR programFolder) override;
    HRESULT STDMETHODCALLTYPE Write(const SYSTEMTIME* time, ULONG threadId, ULONG level, LPCWSTR module,
                                    LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    HRESULT Open(const std::wstring& path, bool startAnew);
    void CloseFile();
    std::wstring RolloverPath(unsigned number) const;

    CriticalSection m_lock;
    bool m_enabled = false;
    LogLineLayout m_layout;
    ULONG m_outputLevel = MAXDWORD;
    ULONGLONG m_maxSize = 0;  // 0 = no limit
    std::wstring m_path;      // the configured path, placeholders expanded
    unsigned m_rollovers = 0;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    ULONGLONG m_size = 0;
};

// Creates the folder and every missing folder above it.
bool CreateFolderTree(const std::wstring& folder);

}  // namespace QuarneBase
