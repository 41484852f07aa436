/*
 * Runs a child renderer process and exchanges messages with it over two anonymous pipes. Start
 * creates the pipes and a kill-on-close job, launches the child suspended with only its two pipe
 * ends inherited, and then starts a reader thread. The reader thread queues each incoming message
 * under m_lock and signals m_waiting and m_wakeup. The owner's thread calls Pump to drain the
 * queue, and Deliver passes each message to the observer, including frames read from a shared
 * section that the child names. Commands leave through Send, and Stop, which the destructor also
 * calls, tears everything down.
 */
#include "cef/LumenProcess.h"

#include "cef/LumenPipe.h"

#include <utility>

namespace lumen {

namespace {

// Closes the handle and zeroes it, so repeated calls, such as Stop makes on every field, do
// nothing; a null handle is skipped.
void CloseIf(HANDLE& h)
{
    if (h) {
        CloseHandle(h);
        h = nullptr;
    }
}

}  // namespace

// m_waiting is a manual-reset event that starts unsignalled: ReadLoop sets it when it queues a
// message, and only Pump resets it.
LumenProcess::LumenProcess(LumenObserver* observer)
    : m_observer(observer), m_waiting(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

LumenProcess::~LumenProcess()
{
    // Gives the child up to 2000 ms to leave after kShutdown before it is terminated; this does
    // nothing when no child runs.
    Stop(2000);
    CloseIf(m_waiting);
}

std::wstring LumenProcess::DefaultProgram()
{
    wchar_t path[MAX_PATH * 2] = {};
    // n is the number of characters written. If the call fails, n is 0, the folder is empty, and
    // the result is the bare program name.
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    std::wstring folder(path, n);
    // Either separator is accepted, so "C:\App\Main.exe" becomes "C:\App\Lumenhost.exe"; with no
    // separator the whole name is erased.
    const size_t slash = folder.find_last_of(L"\\/");
    folder.erase(slash == std::wstring::npos ? 0 : slash + 1);
    return folder + L"Lumenhost.exe";
}

bool LumenProcess::Start(const std::wstring& program, int width, int height)
{
    // A second Start while a child runs succeeds at once, and its width and height are ignored.
    if (m_process)
        return true;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    // childIn/m_toChild carry commands to the child, and m_fromChild/childOut carry events back;
    // both pipes are created inheritable.
    if (!CreatePipe(&childIn, &m_toChild, &inherit, 0))
        return false;
    if (!CreatePipe(&m_fromChild, &childOut, &inherit, 0)) {
        CloseIf(childIn);
        CloseIf(m_toChild);
        return false;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(m_toChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(m_fromChild, HANDLE_FLAG_INHERIT, 0);

    // The child goes with us: the job is closed, and the child killed, when this process ends.
    m_job = CreateJobObjectW(nullptr, nullptr);
    if (m_job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The child's pipe handles are passed as decimal numbers; inherited handles keep the same
    // values in the child.
    std::wstring commandLine = L"\"" + program + L"\" --type=renderer --lumen-in=" +
                               std::to_wstring(reinterpret_cast<uintptr_t>(childIn)) +
                               L" --lumen-out=" + std::to_wstring(reinterpret_cast<uintptr_t>(childOut)) +
                               L" --width=" + std::to_wstring(width) + L" --height=" + std::to_wstring(height);
    // Only the channel's two handles go to the child, not every inheritable handle this
    // process happens to hold.
    HANDLE inherited[2] = {childIn, childOut};
    SIZE_T attributeSize = 0;
    // This first call only reports the size the list needs. A size of 0 leaves listed false, and
    // the start then fails.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributeSize);
    std::vector<char> attributeBuffer(attributeSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    bool listed = attributeSize > 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &attributeSize);
    if (listed && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                             sizeof inherited, nullptr, nullptr)) {
        DeleteProcThreadAttributeList(attributes);
        listed = false;
    }
    // The child is created suspended so that it joins the job before any of its code runs.
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info = {};
    // The program is given by full path, so no search of the current folder takes place.
    const BOOL started =
        listed && CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                 nullptr, &startup.StartupInfo, &info);
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    // The parent's copies of the child's ends are closed in every case. The child then holds the
    // only write end of the event pipe, so the reader sees the pipe break when the child exits.
    CloseIf(childIn);
    CloseIf(childOut);
    if (!started) {
        CloseIf(m_toChild);
        CloseIf(m_fromChild);
        CloseIf(m_job);
        return false;
    }
    if (m_job)
        AssignProcessToJobObject(m_job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_processId = info.dwProcessId;
    m_gone = false;
    // The reader thread gets this object as its argument and reads m_fromChild until the pipe
    // breaks.
    m_reader = CreateThread(nullptr, 0, &LumenProcess::ReadThread, this, 0, nullptr);
    return true;
}

void LumenProcess::Stop(DWORD timeoutMs)
{
    if (!m_process)
        return;
    // kShutdown is sent first; closing m_toChild afterwards also ends the command stream for a
    // child that is still reading.
    Send(kShutdown);
    CloseIf(m_toChild);
    if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        TerminateProcess(m_process, 1);
    // TerminateProcess does not wait for the exit, so this second wait makes sure the process is
    // gone before its handles are closed.
    WaitForSingleObject(m_process, INFINITE);
    if (m_reader) {
        // The child's end of the event pipe is gone with it, so the reader ends.
        WaitForSingleObject(m_reader, 5000);
        CloseIf(m_reader);
    }
    CloseIf(m_fromChild);
    CloseIf(m_process);
    CloseIf(m_job);
    // The frame section mapped by DeliverFrame is released, so a later Start maps a new one.
    if (m_sectionView)
        UnmapViewOfFile(m_sectionView);
    m_sectionView = nullptr;
    CloseIf(m_section);
    m_sectionName.clear();
    // Queued messages, including any gone marker, are dropped. Setting m_gone keeps a later Pump
    // from calling OnGone; Stop itself never calls OnGone.
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    m_gone = true;
}

void LumenProcess::Send(uint32_t type, const Writer& writer)
{
    // After a write failure m_toChild is null, so every later command is silently dropped.
    if (!m_toChild)
        return;
    if (!WriteMessage(m_toChild, type, writer.Bytes()))
        CloseIf(m_toChild);  // the reader reports the end
}

// Each command's payload lists its fields in the order the child reads them.
void LumenProcess::Navigate(const std::string& url) { Send(kNavigate, Writer().Text(url)); }
void LumenProcess::Resize(int width, int height) { Send(kResize, Writer().I32(width).I32(height)); }
void LumenProcess::Mouse(int kind, int button, int x, int y, int clicks, int modifiers)
{
    Send(kMouse, Writer().I32(kind).I32(button).I32(x).I32(y).I32(clicks).I32(modifiers));
}
void LumenProcess::Wheel(int x, int y, int dx, int dy) { Send(kWheel, Writer().I32(x).I32(y).I32(dx).I32(dy)); }
void LumenProcess::Key(uint32_t key) { Send(kKey, Writer().U32(key)); }
void LumenProcess::Focus(bool focused) { Send(kFocus, Writer().I32(focused ? 1 : 0)); }
void LumenProcess::ExecuteScript(const std::string& script) { Send(kExecuteScript, Writer().Text(script)); }
void LumenProcess::Invalidate() { Send(kInvalidate); }

DWORD WINAPI LumenProcess::ReadThread(void* self)
{
    static_cast<LumenProcess*>(self)->ReadLoop();
    return 0;
}

void LumenProcess::ReadLoop()
{
    for (;;) {
        Incoming message;
        if (!ReadMessage(m_fromChild, message.type, message.payload))
            break;
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(message));
        // m_wakeup runs on the reader thread while m_lock is held, so it must only signal the
        // owner's thread and must not call Pump.
        SetEvent(m_waiting);
        if (m_wakeup)
            m_wakeup();
    }
    // Once the pipe breaks or a message is refused, a message with gone set is queued as the last
    // entry.
    Incoming end;
    end.gone = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queue.push_back(std::move(end));
        SetEvent(m_waiting);
    }
    if (m_wakeup)
        m_wakeup();
}

// The whole queue is swapped out under the lock, so observer callbacks run without m_lock while
// the reader keeps queueing. A message that arrives after the swap sets the event again. Returns
// true when anything was taken.
bool LumenProcess::Pump()
{
    std::deque<Incoming> taken;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        taken.swap(m_queue);
        ResetEvent(m_waiting);
    }
    for (const Incoming& message : taken)
        Deliver(message);
    return !taken.empty();
}

void LumenProcess::Deliver(const Incoming& message)
{
    if (message.gone) {
        // OnGone is reported at most once, and never after Stop has set m_gone.
        if (!m_gone) {
            m_gone = true;
            if (m_observer)
                m_observer->OnGone();
        }
        return;
    }
    if (!m_observer)
        return;
    // Each case reads its fields in wire order. If a payload is too short, the Reader call fails
    // and the message is dropped without a callback.
    Reader r(message.payload.data(), message.payload.size());
    std::string a, b;
    int32_t n = 0;
    switch (message.type) {
    case kFrame:
        DeliverFrame(r);
        break;
    case kCursor:
        if (r.I32(n))
            m_observer->OnCursor(n);
        break;
    case kTitle:
        if (r.Text(a))
            m_observer->OnTitle(a);
        break;
    case kLoadStart:
        if (r.Text(a))
            m_observer->OnLoadStart(a);
        break;
    case kLoadEnd:
        if (r.Text(a))
            m_observer->OnLoadEnd(a);
        break;
    case kLoadError:
        if (r.Text(a) && r.I32(n) && r.Text(b))
            m_observer->OnLoadError(a, n, b);
        break;
    case kProcessMessage: {
        std::vector<std::string> args;
        int32_t mainFrame = 0;
        // n is the argument count and must be within 0..64; mainFrame counts as true only when it
        // equals 1.
        if (!r.Text(a) || !r.Text(b) || !r.I32(mainFrame) || !r.I32(n) || n < 0 || n > 64)
            break;
        for (int32_t i = 0; i < n; ++i) {
            std::string arg;
            // A list that ends early drops the whole message.
            if (!r.Text(arg))
                return;
            args.push_back(std::move(arg));
        }
        m_observer->OnProcessMessage(a, b, mainFrame == 1, args);
        break;
    }
    default:
        break;
    }
}

void LumenProcess::DeliverFrame(Reader& r)
{
    uint32_t number = 0;
    int32_t width = 0, height = 0, count = 0;
    std::string name;
    // Width and height must be within 1..8192, and the dirty count within 0..1024.
    if (!r.U32(number) || !r.I32(width) || !r.I32(height) || !r.Text(name) || !r.I32(count) || width <= 0 ||
        height <= 0 || width > 8192 || height > 8192 || count < 0 || count > 1024)
        return;
    std::vector<RECT> dirty;
    for (int32_t i = 0; i < count; ++i) {
        RECT rect;
        int32_t v[4];
        if (!r.I32(v[0]) || !r.I32(v[1]) || !r.I32(v[2]) || !r.I32(v[3]))
            return;
        // Rectangles are clamped to the frame: with width 800, the rectangle {-5,10,9000,300}
        // becomes {0,10,800,300}.
        rect.left = v[0] < 0 ? 0 : v[0];
        rect.top = v[1] < 0 ? 0 : v[1];
        rect.right = v[2] > width ? width : v[2];
        rect.bottom = v[3] > height ? height : v[3];
        dirty.push_back(rect);
    }
    // Four bytes per pixel: an 800x600 frame needs 1,920,000 bytes, and the 8192x8192 bound needs
    // 268,435,456.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    // Only sections named by our own child, never a name the pipe could point anywhere else.
    const std::string expected = "Local\\Lumenhost-" + std::to_string(m_processId) + "-";
    // For child process 1234, the section name must begin with "Local\Lumenhost-1234-".
    if (name.compare(0, expected.size(), expected) != 0)
        return;
    // The mapping is kept while the name stays the same and the frame fits. A new name or a larger
    // frame reopens it, mapped at exactly bytes; a smaller frame keeps the larger view.
    if (name != m_sectionName || bytes > m_sectionSize) {
        if (m_sectionView)
            UnmapViewOfFile(m_sectionView);
        m_sectionView = nullptr;
        CloseIf(m_section);
        m_sectionSize = 0;
        m_sectionName = name;
        m_section = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
        if (m_section)
            m_sectionView = static_cast<const uint8_t*>(MapViewOfFile(m_section, FILE_MAP_READ, 0, 0, bytes));
        if (m_sectionView)
            m_sectionSize = bytes;
    }
    // If opening or mapping the section failed, the frame is not shown but is still acknowledged
    // below.
    if (m_sectionView)
        m_observer->OnFrame(m_sectionView, width, height, dirty);
    // kFrameDone carries the child's frame number back once the observer has returned.
    Send(kFrameDone, Writer().U32(number));
}

}  // namespace lumen
