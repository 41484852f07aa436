/*
 * Records each call the upload controller makes on its view as a short text line in m_lines,
 * keeping their order; Results, Last and Count read those lines back for the tests. Only the
 * backup folder is held under a lock, because GetBackupFolder may be called off the UI thread. The
 * lines are appended and read without a lock.
 */
#include <winsock2.h>

#include "RecordingUploadView.h"

#include "TestText.h"
#include "UploadController/UploadController.h"

void RecordingUploadView::SetBackupFolder(const std::wstring& folder)
{
    base::AutoLock hold(m_folderLock);
    m_backupFolder = folder;
}

std::wstring RecordingUploadView::GetBackupFolder()
{
    base::AutoLock hold(m_folderLock);
    return m_backupFolder;
}

std::vector<int> RecordingUploadView::Results() const
{
    std::vector<int> results;
    // A line such as "result 4" gives 4; the prefix "result " is seven characters, counting its
    // space.
    for (const std::string& line : m_lines)
        if (line.compare(0, 7, "result ") == 0)
            results.push_back(std::stoi(line.substr(7)));
    return results;
}

std::string RecordingUploadView::Last(const std::string& prefix) const
{
    // Searches from the end, so the newest matching line wins. For example, with "counters 1/0"
    // and then "counters 4/0" recorded, Last("counters ") gives "4/0".
    for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line)
        if (line->compare(0, prefix.size(), prefix) == 0)
            return line->substr(prefix.size());
    return std::string();
}

size_t RecordingUploadView::Count(const std::string& line) const
{
    size_t count = 0;
    for (const std::string& recorded : m_lines)
        count += recorded == line ? 1 : 0;
    return count;
}

HRESULT RecordingUploadView::ShowMainTab(MainTab tab)
{
    // The enum is written as its number, for example "main tab 2".
    m_lines.push_back("main tab " + std::to_string(static_cast<int>(tab)));
    return S_OK;
}

HRESULT RecordingUploadView::ShowScannerPage(ScannerPage page)
{
    m_lines.push_back("scanner page " + std::to_string(static_cast<int>(page)));
    return S_OK;
}

HRESULT RecordingUploadView::SetUploadCounters(int uploaded, int failed)
{
    m_lines.push_back("counters " + std::to_string(uploaded) + "/" + std::to_string(failed));
    return S_OK;
}

HRESULT RecordingUploadView::SetReceivedCount(int received)
{
    m_lines.push_back("received " + std::to_string(received));
    return S_OK;
}

HRESULT RecordingUploadView::ShowConnecting()
{
    m_lines.push_back("connecting");
    return S_OK;
}

HRESULT RecordingUploadView::ShowConnectError()
{
    m_lines.push_back("connect error");
    return S_OK;
}

HRESULT RecordingUploadView::ShowMonitorCancelButton(bool show)
{
    m_lines.push_back(show ? "monitor cancel shown" : "monitor cancel hidden");
    return S_OK;
}

HRESULT RecordingUploadView::ShowMalformedFileTip(bool show)
{
    m_lines.push_back(show ? "malformed tip shown" : "malformed tip hidden");
    return S_OK;
}

HRESULT RecordingUploadView::HideConfirmUploadEndWindow()
{
    m_lines.push_back("confirm end hidden");
    return S_OK;
}

HRESULT RecordingUploadView::ShowUploadResult(const std::wstring&, int uploadedImageCount)
{
    m_lines.push_back("result " + std::to_string(uploadedImageCount));
    // Resets the upload with nothing kept, as the operation window's result page does, so the
    // controller can begin the next upload. When no controller is set, only the line is recorded.
    if (m_controller)
        m_controller->ResetUpload(UploadReset::kNothing);
    return S_OK;
}

HRESULT RecordingUploadView::ShowUploadFailedResult()
{
    m_lines.push_back("upload failed");
    return S_OK;
}

HRESULT RecordingUploadView::ShowPlanError()
{
    m_lines.push_back("plan error");
    return S_OK;
}

void RecordingUploadView::ShowMessage(const std::wstring& text, const std::wstring&)
{
    // The text is converted to UTF-8 so every line stays a narrow string; captions and titles are
    // not recorded.
    m_lines.push_back("message " + Utf8(text));
}

void RecordingUploadView::ShowToast(const std::wstring& text, const std::wstring&)
{
    m_lines.push_back("toast " + Utf8(text));
}
