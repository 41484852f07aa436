// The label page through the browser library, the way the label client loads it: CefInitialize,
// then a browser created and navigated at once. Measured from the navigation (the browser's
// creation) to the first painted frame and to the load end, and from a click on the print button
// to the "PrintQRCode" message, beside fetching the same page with curl in the same run.
//
// CefInitialize starts a page process ahead of any browser. The rounds "after start-up" navigate
// once that process has set up its engine, as the label client's first navigation does after its
// window is up; the rounds "at once" navigate straight after CefInitialize, so nothing is ready.
// The start-up done ahead is reported too. The stages inside Lumenhost come from its timing marks
// (LUMENHOST_TRACE), on the same clock.
// usage: lumen_bench PAGE_URL [ROUNDS]
#include <winsock2.h>
#include <windows.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BrowserPump.h"
#include "cef/CefApp.h"
#include "cef/CefClient.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

double CurlFetch(const std::string& url)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    const double start = Now();
    const CURLcode result = curl_easy_perform(curl);
    const double elapsed = Now() - start;
    curl_easy_cleanup(curl);
    return result == CURLE_OK ? elapsed : -1;
}

class Recorder : public CefClient, public CefRenderHandler, public CefLifeSpanHandler, public CefLoadHandler {
public:
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override
    {
        rect = CefRect(0, 0, kWidth, kHeight);
        return true;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList&, const void* buffer, int width,
                 int height) override
    {
        if (type != PET_VIEW)
            return;
        if (firstFrame < 0)
            firstFrame = Now();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        view.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
        this->width = width;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loadEnd = Now(); }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString&, const CefString&) override
    {
        failed = true;
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> message) override
    {
        if (message->GetName().ToString() == "PrintQRCode")
            printMessage = Now();
        return true;
    }
    // The first pixel of the print button's green.
    bool FindButton(int& x, int& y) const
    {
        for (size_t i = 0; i + 3 < view.size(); i += 4)
            if (view[i] == 0x32 && view[i + 1] == 0x7D && view[i + 2] == 0x2E) {
                x = static_cast<int>((i / 4) % width) + 6;
                y = static_cast<int>((i / 4) / width) + 6;
                return true;
            }
        return false;
    }

    double firstFrame = -1, loadEnd = -1, printMessage = -1;
    bool failed = false;
    bool closed = false;
    std::vector<uint8_t> view;
    int width = 0;
    IMPLEMENT_REFCOUNTING(Recorder);
};

// The first time of each stage Lumenhost marked. Its status texts (the engine's "Loading" at the
// navigation, then the content's own once the page's data has begun to arrive) are read as the
// stage "data" from the first one after "Loading".
std::map<std::string, double> ReadTrace(const std::string& path)
{
    std::map<std::string, double> stages;
    std::ifstream in(path);
    std::string line;
    bool loading = false;
    const std::vector<std::string> named = {"main", "ready", "navigate", "load start", "new content", "paint",
                                            "frame sent"};
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double at = 0;
        fields >> at;
        std::string stage;
        std::getline(fields >> std::ws, stage);
        if (std::find(named.begin(), named.end(), stage) == named.end()) {
            if (stage == "Loading")
                loading = true;
            else if (loading)
                stage = "data";
            else
                continue;
        }
        stages.emplace(stage, at);
    }
    return stages;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the rounds of one kind measured, in milliseconds.
struct Rounds {
    std::vector<double> initialise;  // CefInitialize's own call
    std::vector<double> firstPaint, loadEnd, click;
    std::map<std::string, std::vector<double>> fromInitialise;  // Lumenhost's marks
    std::map<std::string, std::vector<double>> fromNavigation;
    std::vector<double> dataToFrame;
    std::vector<double> idleBeforeNavigation;  // ready to the navigation
};

// One round: the library started, a browser navigated (once the page process is ready, or at
// once), the page painted and loaded, its print button clicked, everything closed.
bool Round(const std::string& url, const std::string& tracePath, bool afterStartUp, Rounds& out)
{
    DeleteFileA(tracePath.c_str());
    CefSettings settings;
    settings.windowless_rendering_enabled = 1;
    settings.command_line_args_disabled = 1;
    const double initialising = Now();
    if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, nullptr, nullptr)) {
        std::fprintf(stderr, "the browser library did not start (Lumenhost.exe beside the program?)\n");
        return false;
    }
    out.initialise.push_back(Now() - initialising);
    if (afterStartUp &&
        !PumpUntil([&] { return ReadTrace(tracePath).count("ready") > 0; }, 20000)) {
        std::fprintf(stderr, "the page process started ahead did not become ready\n");
        return false;
    }

    CefRefPtr<Recorder> recorder = new Recorder;
    CefWindowInfo info;
    info.SetAsWindowless(nullptr, false);
    info.width = kWidth;
    info.height = kHeight;
    const double navigated = Now();
    CefRefPtr<CefBrowser> browser =
        CefBrowserHost::CreateBrowserSync(info, recorder.get(), url, CefBrowserSettings(), nullptr);
    if (!browser || !PumpUntil([&] { return recorder->loadEnd > 0 || recorder->failed; }, 20000) ||
        recorder->failed) {
        std::fprintf(stderr, "the page did not load\n");
        return false;
    }
    // Let the last frames of the load arrive.
    PumpFor(300);
    out.firstPaint.push_back(recorder->firstFrame - navigated);
    out.loadEnd.push_back(recorder->loadEnd - navigated);

    const std::map<std::string, double> marks = ReadTrace(tracePath);
    for (const auto& mark : marks) {
        if (mark.first == "main" || mark.first == "ready")
            out.fromInitialise[mark.first].push_back(mark.second - initialising);
        else
            out.fromNavigation[mark.first].push_back(mark.second - navigated);
    }
    if (marks.count("data"))
        out.dataToFrame.push_back(recorder->firstFrame - marks.at("data"));
    if (afterStartUp && marks.count("ready"))
        out.idleBeforeNavigation.push_back(navigated - marks.at("ready"));

    int x = 0, y = 0;
    if (recorder->FindButton(x, y)) {
        CefMouseEvent at;
        at.x = x;
        at.y = y;
        const double clicked = Now();
        browser->GetHost()->SendMouseClickEvent(at, MBT_LEFT, false, 1);
        browser->GetHost()->SendMouseClickEvent(at, MBT_LEFT, true, 1);
        if (PumpUntil([&] { return recorder->printMessage > 0; }, 10000))
            out.click.push_back(recorder->printMessage - clicked);
    }
    browser->GetHost()->CloseBrowser(true);
    PumpUntil([&] { return recorder->closed; }, 5000);
    browser = nullptr;
    CefShutdown();
    return true;
}

void Report(const char* title, const Rounds& r, double curl)
{
    const auto stage = [](const std::map<std::string, std::vector<double>>& marks, const std::string& name) {
        const auto found = marks.find(name);
        return found == marks.end() ? -1.0 : Median(found->second);
    };
    const double firstPaint = Median(r.firstPaint);
    std::printf("%s\n", title);
    std::printf("  start-up from CefInitialize (its call %.1f):\n", Median(r.initialise));
    std::printf("    %-24s %8.1f\n", "main", stage(r.fromInitialise, "main"));
    std::printf("    %-24s %8.1f\n", "ready", stage(r.fromInitialise, "ready"));
    if (!r.idleBeforeNavigation.empty())
        std::printf("    %-24s %8.1f\n", "ready to navigation", Median(r.idleBeforeNavigation));
    std::printf("  navigation to first paint  %8.1f  (curl + %.1f, %.1fx curl)\n", firstPaint, firstPaint - curl,
                firstPaint / curl);
    std::printf("    of which, from the navigation, in Lumenhost:\n");
    for (const char* name : {"navigate", "data", "new content", "paint", "frame sent"})
        std::printf("    %-24s %8.1f\n", name, stage(r.fromNavigation, name));
    std::printf("    %-24s %8.1f\n", "frame received", firstPaint);
    std::printf("  page data to first paint   %8.1f\n", Median(r.dataToFrame));
    std::printf("  navigation to load end     %8.1f  (%.1fx curl)\n", Median(r.loadEnd), Median(r.loadEnd) / curl);
    std::printf("  click to PrintQRCode       %8.1f  (%zu of %zu clicks answered)\n", Median(r.click), r.click.size(),
                r.firstPaint.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumen_bench PAGE_URL [ROUNDS]\n");
        return 2;
    }
    const std::string url = argv[1];
    const int rounds = argc > 2 ? (std::max)(1, atoi(argv[2])) : 10;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string tracePath = std::string(folder) + "lumen-bench-trace.txt";
    SetEnvironmentVariableA("LUMENHOST_TRACE", tracePath.c_str());

    std::vector<double> curlTimes;
    Rounds afterStartUp, atOnce;
    for (int round = 0; round < rounds; ++round) {
        curlTimes.push_back(CurlFetch(url));
        if (!Round(url, tracePath, true, afterStartUp) || !Round(url, tracePath, false, atOnce))
            return 1;
    }
    const double curl = Median(curlTimes);
    std::printf("rounds %d (medians, ms; a view of %dx%d)\n", rounds, kWidth, kHeight);
    std::printf("curl fetch of the page       %8.1f\n", curl);
    Report("navigation after start-up (the page process started ahead is ready):", afterStartUp, curl);
    Report("navigation at once after CefInitialize (nothing ready yet):", atOnce, curl);
    curl_global_cleanup();
    return 0;
}
