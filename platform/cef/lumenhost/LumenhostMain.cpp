// Lumenhost.exe: the page process of the browser library. It draws pages off-screen with the
// engine and talks to its parent over the channel of LumenProtocol.h; it has no window. It ends
// when the channel breaks (the parent closed it or died) or on kShutdown; the parent also keeps
// it in a job object that kills it when the parent goes.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cef/LumenPipe.h"
#include "cef/LumenProtocol.h"
#include "lumen_engine.h"
#include "lumen_trace.h"

extern "C" bool (*fetch_curl_peer_check_hook)(void* curl);
bool VerifyCurlPeer(void* curl);

namespace {

struct Message {
    uint32_t type = 0;
    std::vector<char> payload;
};

// Commands from the parent, read on their own thread and taken by the engine's thread.
class Inbox {
public:
    explicit Inbox(HANDLE pipe) : m_pipe(pipe), m_signal(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Inbox() { CloseHandle(m_signal); }

    void Start() { m_thread = CreateThread(nullptr, 0, &Inbox::Run, this, 0, nullptr); }
    HANDLE Signal() const { return m_signal; }

    // False once the channel is closed and every message was taken.
    bool Take(std::deque<Message>& out)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        out.swap(m_queue);
        return !(m_closed && out.empty());
    }

private:
    static DWORD WINAPI Run(void* self)
    {
        static_cast<Inbox*>(self)->Loop();
        return 0;
    }
    void Loop()
    {
        for (;;) {
            Message message;
            if (!lumen::ReadMessage(m_pipe, message.type, message.payload))
                break;
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(message));
            SetEvent(m_signal);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        SetEvent(m_signal);
    }

    HANDLE m_pipe;
    HANDLE m_signal;
    HANDLE m_thread = nullptr;
    std::mutex m_lock;
    std::deque<Message> m_queue;
    bool m_closed = false;
};

// The frame section: the view's pixels for the parent, remade when the view grows. A new section
// is written through once when it is made, so that the system commits its pages then, not while
// the first frame is copied into it.
class FrameSection {
public:
    ~FrameSection() { Release(); }

    bool Ensure(size_t bytes)
    {
        if (m_view && bytes <= m_size)
            return true;
        Release();
        m_name = "Local\\Lumenhost-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++m_generation);
        const ULONGLONG size = bytes;
        m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                       static_cast<DWORD>(size), m_name.c_str());
        if (!m_mapping)
            return false;
        m_view = MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, bytes);
        m_size = m_view ? bytes : 0;
        if (m_view)
            memset(m_view, 0xFF, bytes);
        return m_view != nullptr;
    }
    void* View() const { return m_view; }
    const std::string& Name() const { return m_name; }

private:
    void Release()
    {
        if (m_view)
            UnmapViewOfFile(m_view);
        if (m_mapping)
            CloseHandle(m_mapping);
        m_view = nullptr;
        m_mapping = nullptr;
        m_size = 0;
    }
    HANDLE m_mapping = nullptr;
    void* m_view = nullptr;
    size_t m_size = 0;
    unsigned m_generation = 0;
    std::string m_name;
};

struct Host {
    HANDLE out = nullptr;
    FrameSection frames;
    size_t viewBytes = 0;  // a whole frame of the view
    uint32_t frameNumber = 0;
    bool framePending = false;  // sent and not yet copied by the parent
    bool broken = false;

    void Send(uint32_t type, const lumen::Writer& writer = lumen::Writer())
    {
        if (broken)
            return;
        if (!lumen::WriteMessage(out, type, writer.Bytes()))
            broken = true;
    }
};

Host g_host;

void OnPaint(void*, const uint8_t* pixels, int width, int height, const RECT* dirty, int count)
{
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    if (!g_host.frames.Ensure(bytes))
        return;
    uint8_t* target = static_cast<uint8_t*>(g_host.frames.View());
    for (int i = 0; i < count; ++i) {
        const RECT& r = dirty[i];
        for (int y = r.top; y < r.bottom; ++y) {
            const size_t offset = (static_cast<size_t>(y) * width + r.left) * 4;
            memcpy(target + offset, pixels + offset, static_cast<size_t>(r.right - r.left) * 4);
        }
    }
    lumen::Writer w;
    w.U32(++g_host.frameNumber).I32(width).I32(height).Text(g_host.frames.Name()).I32(count);
    for (int i = 0; i < count; ++i)
        w.I32(dirty[i].left).I32(dirty[i].top).I32(dirty[i].right).I32(dirty[i].bottom);
    g_host.Send(lumen::kFrame, w);
    g_host.framePending = true;
    lumen_trace("frame sent");
}

void OnCursor(void*, int shape) { g_host.Send(lumen::kCursor, lumen::Writer().I32(shape)); }
void OnTitle(void*, const char* title) { g_host.Send(lumen::kTitle, lumen::Writer().Text(title)); }
void OnLoadStart(void*, const char* url) { g_host.Send(lumen::kLoadStart, lumen::Writer().Text(url)); }
void OnLoadEnd(void*, const char* url) { g_host.Send(lumen::kLoadEnd, lumen::Writer().Text(url)); }
void OnLoadError(void*, const char* url, int code, const char* text)
{
    g_host.Send(lumen::kLoadError, lumen::Writer().Text(url).I32(code).Text(text));
}
void OnProcessMessage(void*, const char* name, const char* frameUrl, int mainFrame, const char* const* args, int count)
{
    lumen::Writer w;
    w.Text(name).Text(frameUrl).I32(mainFrame ? 1 : 0).I32(count);
    for (int i = 0; i < count; ++i)
        w.Text(args[i]);
    g_host.Send(lumen::kProcessMessage, w);
}

// The style sheets the engine asks for are resources of this program.
int FindEngineResource(const char* name, const uint8_t** data, size_t* size)
{
    std::string id;
    for (const char* p = name; *p; ++p)
        id += *p == '.' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    HRSRC info = FindResourceA(nullptr, id.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info)
        return 0;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (!loaded)
        return 0;
    *data = static_cast<const uint8_t*>(LockResource(loaded));
    *size = SizeofResource(nullptr, info);
    return *data != nullptr;
}

// "--name=value" from the command line; empty when absent.
std::wstring Switch(int argc, wchar_t** argv, const wchar_t* name)
{
    const std::wstring prefix = std::wstring(L"--") + name + L"=";
    for (int i = 1; i < argc; ++i)
        if (wcsncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return argv[i] + prefix.size();
    return std::wstring();
}

void Dispatch(const Message& m, bool& running)
{
    lumen::Reader r(m.payload.data(), m.payload.size());
    switch (m.type) {
    case lumen::kNavigate: {
        std::string url;
        lumen_trace("navigate");
        if (r.Text(url))
            lumen_engine_navigate(url.c_str());
        break;
    }
    case lumen::kResize: {
        int32_t w = 0, h = 0;
        if (r.I32(w) && r.I32(h) && w > 0 && h > 0 && w <= 8192 && h <= 8192) {
            lumen_engine_resize(w, h);
            g_host.viewBytes = static_cast<size_t>(w) * h * 4;
        }
        break;
    }
    case lumen::kMouse: {
        int32_t kind, button, x, y, clicks, modifiers;
        if (r.I32(kind) && r.I32(button) && r.I32(x) && r.I32(y) && r.I32(clicks) && r.I32(modifiers) &&
            kind >= LUMEN_MOUSE_MOVE && kind <= LUMEN_MOUSE_LEAVE && button >= 0 && button <= 2)
            lumen_engine_mouse(static_cast<lumen_mouse>(kind), static_cast<lumen_button>(button), x, y, clicks,
                               modifiers);
        break;
    }
    case lumen::kWheel: {
        int32_t x, y, dx, dy;
        if (r.I32(x) && r.I32(y) && r.I32(dx) && r.I32(dy))
            lumen_engine_wheel(x, y, dx, dy);
        break;
    }
    case lumen::kKey: {
        uint32_t key;
        if (r.U32(key))
            lumen_engine_key(key);
        break;
    }
    case lumen::kFocus: {
        int32_t focused;
        if (r.I32(focused))
            lumen_engine_focus(focused);
        break;
    }
    case lumen::kExecuteScript: {
        std::string script;
        if (r.Text(script))
            lumen_engine_execute_script(script.c_str());
        break;
    }
    case lumen::kFrameDone: {
        uint32_t number;
        if (r.U32(number) && number == g_host.frameNumber)
            g_host.framePending = false;
        break;
    }
    case lumen::kShutdown:
        running = false;
        break;
    case lumen::kInvalidate:
        lumen_engine_invalidate_all();
        break;
    default:
        break;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    lumen_trace("main");
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 1;
    const std::wstring in = Switch(argc, argv, L"lumen-in"), out = Switch(argc, argv, L"lumen-out");
    const int width = _wtoi(Switch(argc, argv, L"width").c_str());
    const int height = _wtoi(Switch(argc, argv, L"height").c_str());
    LocalFree(argv);
    if (in.empty() || out.empty())
        return 1;  // started without a parent's channel: nothing to serve
    HANDLE inPipe = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wcstoui64(in.c_str(), nullptr, 10)));
    g_host.out = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(_wcstoui64(out.c_str(), nullptr, 10)));

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    fetch_curl_peer_check_hook = VerifyCurlPeer;

    lumen_host host = {};
    host.paint = OnPaint;
    host.cursor = OnCursor;
    host.title = OnTitle;
    host.load_start = OnLoadStart;
    host.load_end = OnLoadEnd;
    host.load_error = OnLoadError;
    host.process_message = OnProcessMessage;
    const int viewWidth = width > 0 ? width : 800, viewHeight = height > 0 ? height : 600;
    if (lumen_engine_init(&host, viewWidth, viewHeight, FindEngineResource) != 0)
        return 2;
    // The section for the first frame, made before any page arrives.
    g_host.viewBytes = static_cast<size_t>(viewWidth) * viewHeight * 4;
    g_host.frames.Ensure(g_host.viewBytes);

    Inbox inbox(inPipe);
    inbox.Start();
    g_host.Send(lumen::kReady);
    lumen_trace("ready");

    bool running = true;
    std::deque<Message> messages;
    while (running && !g_host.broken) {
        if (!inbox.Take(messages))
            break;  // the parent is gone
        for (const Message& m : messages)
            Dispatch(m, running);
        messages.clear();
        int wait = lumen_engine_poll();
        // A view that grew gets its section while the page is still on its way.
        g_host.frames.Ensure(g_host.viewBytes);
        if (!g_host.framePending && lumen_engine_paint())
            wait = 0;
        // Frames waiting for the parent's copy hold the next paint back; input still flows.
        WaitForSingleObject(inbox.Signal(), wait < 0 ? INFINITE : static_cast<DWORD>(wait));
    }
    lumen_engine_finalise();
    WSACleanup();
    return 0;
}
