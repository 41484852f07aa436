/*
 * Holds the library's single process-wide Context and drives it from the UI thread. CefInitialize
 * resolves the page program, makes a message-only window whose posted message wakes the loop,
 * records the calling thread as the UI thread and starts a spare page process; CefShutdown takes
 * these down again. Other threads only queue tasks under the mutex and post the wake message. On
 * the UI thread, CefDoMessageLoopWork runs the queued tasks and then lets each listed browser do
 * its work.
 */
#include "CefContext.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "LumenBrowser.h"
#include "SparePageProcess.h"
#include "cef/CefApp.h"
#include "cef/CefTask.h"

namespace cefimpl {

namespace {

const UINT kWakeMessage = WM_APP + 0x4C4D;
const wchar_t kWakeClass[] = L"CefWakeWindow";

// initialised and wakePosted are atomic because CefPostTask and Wake read them from any thread;
// tasks is the one container shared under the mutex.
struct Context {
    std::atomic<bool> initialised{false};
    DWORD uiThread = 0;
    HWND wakeWindow = nullptr;
    std::wstring subprocess;
    std::atomic<bool> wakePosted{false};
    std::mutex lock;  // guards tasks
    std::deque<CefRefPtr<CefTask>> tasks;
    std::vector<CefRefPtr<LumenBrowser>> browsers;
    // Set during a pass, so a call to CefDoMessageLoopWork from inside a task or a browser returns
    // at once instead of nesting.
    bool working = false;
    bool quit = false;
    // Last, so that it goes first should the program end without CefShutdown.
    SparePageProcess spare;
};

Context& The()
{
    // A function-local static is built on its first call, so the Context exists before any other
    // code can reach it.
    static Context context;
    return context;
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    // The folder keeps its trailing separator, so a name can be appended directly: C:\app\x.exe
    // gives C:\app\.
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder;
}

// A relative path is taken from the program's folder, never from the current one.
std::wstring ResolvePageProgram(const std::wstring& configured)
{
    const std::wstring name = configured.empty() ? L"Lumenhost.exe" : configured;
    // Absolute means a drive letter followed by a separator, as in "C:\x", or two equal leading
    // slashes, as in "\\server\x"; any other name is joined to the program's folder.
    const bool absolute = (name.size() > 2 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) ||
                          (name.size() > 1 && (name[0] == L'\\' || name[0] == L'/') && name[0] == name[1]);
    const std::wstring path = absolute ? name : ProgramFolder() + name;
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(sizeof full / sizeof full[0]), full, nullptr);
    // GetFullPathNameW folds "." and ".." and normalises separators; when it fails or the result
    // does not fit, the joined path is returned unchanged.
    return n > 0 && n < sizeof full / sizeof full[0] ? std::wstring(full, n) : path;
}

LRESULT CALLBACK WakeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message only wakes the loop; the work runs from its idle step.
    if (message == kWakeMessage)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool IsInitialised() { return The().initialised; }
const std::wstring& SubprocessPath() { return The().subprocess; }

void Wake()
{
    Context& c = The();
    // The exchange keeps at most one wake message in flight: later calls find wakePosted true and
    // post nothing until CefDoMessageLoopWork clears it.
    if (c.wakeWindow && !c.wakePosted.exchange(true))
        PostMessageW(c.wakeWindow, kWakeMessage, 0, 0);
}

// The list holds a CefRefPtr, so a listed browser stays alive until RemoveBrowser or CefShutdown
// drops it.
void AddBrowser(LumenBrowser* browser) { The().browsers.push_back(browser); }

void RemoveBrowser(LumenBrowser* browser)
{
    auto& list = The().browsers;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == browser) {
            list.erase(it);
            return;
        }
}

std::unique_ptr<lumen::LumenProcess> TakeSparePageProcess() { return The().spare.Take(); }
HANDLE SparePageProcessHandle() { return The().spare.ProcessHandle(); }

}  // namespace cefimpl

using cefimpl::The;

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp>, void*)
{
    return -1;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application, void*)
{
    cefimpl::Context& c = The();
    if (c.initialised)
        return false;
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    // The application's OnBeforeCommandLineProcessing may still change switches, and a
    // browser-subprocess-path switch wins over the setting.
    if (!settings.command_line_args_disabled)
        commandLine->InitFromString(GetCommandLineW());
    if (application)
        application->OnBeforeCommandLineProcessing(CefString(), commandLine);
    std::wstring program = commandLine->GetSwitchValue(L"browser-subprocess-path").ToWString();
    if (program.empty())
        program = settings.browser_subprocess_path.ToWString();
    program = cefimpl::ResolvePageProgram(program);
    // Initialisation fails when the resolved page program does not exist, before any window is
    // made.
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;

    HINSTANCE instance = args.instance ? args.instance : GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = cefimpl::WakeProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = cefimpl::kWakeClass;
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes a message-only window that is never shown and serves only as a target for
    // posted messages.
    c.wakeWindow = CreateWindowExW(0, cefimpl::kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!c.wakeWindow)
        return false;
    c.uiThread = GetCurrentThreadId();
    c.subprocess = program;
    c.wakePosted = false;
    c.quit = false;
    c.initialised = true;
    // The first page then finds its process started and the engine set up. A spare that cannot
    // start is no failure here: the first browser starts its own or reports that it cannot.
    c.spare.Start(program);
    return true;
}

void CefShutdown()
{
    cefimpl::Context& c = The();
    if (!c.initialised)
        return;
    c.spare.Discard();
    std::vector<CefRefPtr<cefimpl::LumenBrowser>> left;
    // The browsers move to a local list, so the context's list is already empty while each Shut
    // runs; clearing left then drops those references.
    left.swap(c.browsers);
    for (auto& browser : left)
        browser->Shut();
    left.clear();
    {
        std::lock_guard<std::mutex> lock(c.lock);
        // Tasks still queued are dropped without running.
        c.tasks.clear();
    }
    if (c.wakeWindow)
        DestroyWindow(c.wakeWindow);
    c.wakeWindow = nullptr;
    c.subprocess.clear();
    c.uiThread = 0;
    c.initialised = false;
}

void CefDoMessageLoopWork()
{
    cefimpl::Context& c = The();
    if (!c.initialised || GetCurrentThreadId() != c.uiThread || c.working)
        return;
    c.working = true;
    // Cleared before the tasks are taken, so a task posted during this pass posts a new wake
    // message and runs in the next pass.
    c.wakePosted = false;
    std::deque<CefRefPtr<CefTask>> tasks;
    {
        std::lock_guard<std::mutex> lock(c.lock);
        // Swapping under the lock keeps the lock out of the task calls, so a task can post another
        // without deadlock; that one waits for the next pass.
        tasks.swap(c.tasks);
    }
    for (auto& task : tasks)
        task->Execute();
    // A handler may create or close browsers meanwhile: serve the ones there were.
    std::vector<CefRefPtr<cefimpl::LumenBrowser>> browsers = c.browsers;
    for (auto& browser : browsers)
        browser->DoWork();
    c.working = false;
}

void CefRunMessageLoop()
{
    cefimpl::Context& c = The();
    c.quit = false;
    MSG message;
    while (!c.quit && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // Runs after every message, not only the wake message.
        CefDoMessageLoopWork();
    }
}

void CefQuitMessageLoop()
{
    The().quit = true;
    if (The().wakeWindow)
        PostMessageW(The().wakeWindow, WM_NULL, 0, 0);
}

CefString CefGetSubprocessPath()
{
    return The().subprocess;
}

bool CefCurrentlyOn(CefThreadId)
{
    // The thread id is ignored: after CefInitialize, only the UI thread counts as on any thread.
    return The().initialised && GetCurrentThreadId() == The().uiThread;
}

bool CefPostTask(CefThreadId, CefRefPtr<CefTask> task)
{
    // The thread id is ignored here too; every task runs on the UI thread during a later
    // CefDoMessageLoopWork.
    cefimpl::Context& c = The();
    if (!c.initialised || !task)
        return false;
    {
        std::lock_guard<std::mutex> lock(c.lock);
        c.tasks.push_back(task);
    }
    cefimpl::Wake();
    return true;
}

namespace {

class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> work) : m_work(std::move(work)) {}
    void Execute() override
    {
        // An empty function makes Execute do nothing.
        if (m_work)
            m_work();
    }

private:
    std::function<void()> m_work;
    IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> work)
{
    return new ClosureTask(std::move(work));
}
