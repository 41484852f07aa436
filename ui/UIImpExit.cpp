// The end of the upload road at exit: no new attempt starts, the client library's blocking calls
// are cut, the worker threads are stopped within a bound, and the log names every page that did
// not go up.
#include "UIImp.h"

#include "XLog.h"

namespace {

struct StopRequest {
    CUIImp* controller;
    IThinOmbiClient* client;
};

}  // namespace

bool CUIImp::StopUploadsWithin(DWORD milliseconds)
{
    m_road.RequestExit();
    // The client library's UninitDataUpload cuts the calls in progress, waits for them and only
    // then deletes the channels; the threads then find the exit set and stop. Both run on a thread
    // of their own and the caller (often the UI thread) waits a bounded time, whatever happens.
    struct Stopper {
        static DWORD WINAPI Run(LPVOID param)
        {
            StopRequest* request = static_cast<StopRequest*>(param);
            if (request->client)
                request->client->UninitDataUpload();
            request->controller->StopWorkerThreads();
            delete request;
            return 0;
        }
    };
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->AddRef();
    StopRequest* request = new StopRequest{this, m_pPaperOmbiClient};
    HANDLE thread = CreateThread(nullptr, 0, &Stopper::Run, request, 0, nullptr);
    if (!thread) {
        delete request;
        if (m_pPaperOmbiClient)
            m_pPaperOmbiClient->Release();
        return false;
    }
    const bool stopped = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(thread);
    if (stopped && m_pPaperOmbiClient)
        m_pPaperOmbiClient->Release();
    if (!stopped)
        XLog(64, L"退出时上传线程在%d ms内未结束", static_cast<int>(milliseconds));
    return stopped;
}

void CUIImp::LogPagesLeftBehind()
{
    const std::vector<std::wstring> pages = m_road.PagesNotUploaded();
    if (pages.empty())
        return;
    XLog(64, L"退出时还有%d张图片没有上传：", static_cast<int>(pages.size()));
    for (const std::wstring& page : pages)
        XLog(64, L"未上传的图片：%s", page.c_str());
}
