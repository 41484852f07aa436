// The way out of the program: no new attempt starts, the client library's blocking calls are cut
// first, the worker threads are stopped within a bound, the log names every page that did not go
// up, and the process ends. All of it runs on a thread of its own, which ends the process within
// the bound whatever the thread that asked for the exit is doing meanwhile (the UI thread removes
// the notification icon and the operation window, which a busy window system can hold up).
#include "UIImp.h"

#include "OperationDlg/OperationDlg.h"
#include "XLog.h"

namespace {

const wchar_t kLabelClientExitEventName[] = L"Tessvane-{97784311-5D09-4FBE-A775-3D27F56D42C4}";

void SignalLabelClientExit()
{
    HANDLE labelClientExit = OpenEventW(EVENT_MODIFY_STATE, FALSE, kLabelClientExitEventName);
    if (labelClientExit) {
        SetEvent(labelClientExit);
        CloseHandle(labelClientExit);
    }
}

// Waits for the thread, still answering the messages that other threads send to this one's windows,
// so that a worker sending to the UI thread cannot hold up the stop it waits for.
void WaitAnsweringSentMessages(HANDLE thread)
{
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

struct CUIImp::StopRequest {
    CUIImp* controller;
    IThinOmbiClient* client;
};

DWORD WINAPI CUIImp::StopUploadsThreadProc(LPVOID param)
{
    StopRequest* request = static_cast<StopRequest*>(param);
    // Cut first: UninitDataUpload shuts the library's door, cuts the connects, sends, receives and
    // pauses in progress, waits for the calls to leave and only then deletes the channels. The
    // worker threads then find the exit set, and what is queued for them ends at once.
    if (request->client)
        request->client->UninitDataUpload();
    request->controller->StopWorkerThreads();
    delete request;
    return 0;
}

DWORD WINAPI CUIImp::EndProcessThreadProc(LPVOID param)
{
    static_cast<CUIImp*>(param)->EndProcess();
    return 0;
}

void CUIImp::ExitApplication()
{
    // One exit: a second caller (the installer thread while the window closes, say) waits for the
    // first one to end the process.
    if (InterlockedExchange(&m_exiting, 1) != 0) {
        for (;;)
            Sleep(INFINITE);
    }
    SignalLabelClientExit();
    HANDLE ender = CreateThread(nullptr, 0, &EndProcessThreadProc, this, 0, nullptr);
    if (ender) {
        if (GetCurrentThreadId() == m_uiThreadId)
            CloseWindowsForExit();
        // The ender ends the process.
        WaitAnsweringSentMessages(ender);
    }
    EndProcess();
}

void CUIImp::EndProcess()
{
    // Whatever the network does, the process ends within the bound: a thread still inside the
    // client library ends with the process.
    StopUploadsWithin(kExitWaitMs);
    m_upload.LogPagesLeftBehind();
    if (m_hWnd)
        ::PostMessageW(m_hWnd, WM_DESTROY, 0, 0);
    ExitProcess(0);
}

void CUIImp::CloseWindowsForExit()
{
    if (!HasOperationWindow())
        return;
    m_pOperationDlg->GetNotifyIcon().Hide();
    m_pOperationDlg->DestroyWindow();
}

bool CUIImp::StopUploadsWithin(DWORD milliseconds)
{
    m_upload.RequestExit();
    // The library is cut and the threads stopped on a thread of their own; the caller waits a
    // bounded time, whatever happens there.
    if (m_pPaperOmbiClient)
        m_pPaperOmbiClient->AddRef();
    StopRequest* request = new StopRequest{this, m_pPaperOmbiClient};
    HANDLE thread = CreateThread(nullptr, 0, &StopUploadsThreadProc, request, 0, nullptr);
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
