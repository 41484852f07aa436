// The label page through Lumenhost: time from navigation to the first painted frame and to the
// load end, and from a click on the print button to the "PrintQRCode" message, beside fetching
// the same page with curl in the same run. The navigation is sent as soon as Lumenhost is
// spawned; the stages in between come from its timing marks (LUMENHOST_TRACE), on the same clock.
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

#include "cef/LumenProcess.h"

namespace {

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

class Recorder : public lumen::LumenObserver {
public:
    void OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty) override
    {
        if (firstFrame < 0)
            firstFrame = Now();
        view.resize(static_cast<size_t>(width) * height * 4);
        for (const RECT& r : dirty)
            for (int y = r.top; y < r.bottom; ++y) {
                const size_t offset = (static_cast<size_t>(y) * width + r.left) * 4;
                std::copy(pixels + offset, pixels + offset + (r.right - r.left) * 4, view.begin() + offset);
            }
        this->width = width;
    }
    void OnLoadEnd(const std::string&) override { loadEnd = Now(); }
    void OnLoadError(const std::string&, int, const std::string&) override { failed = true; }
    void OnProcessMessage(const std::string& name, const std::string&, const std::vector<std::string>&) override
    {
        if (name == "PrintQRCode")
            message = Now();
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
    double firstFrame = -1, loadEnd = -1, message = -1;
    bool failed = false;
    std::vector<uint8_t> view;
    int width = 0;
};

bool PumpUntil(lumen::LumenProcess& process, const bool& done, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done && GetTickCount64() < end) {
        WaitForSingleObject(process.EventsWaiting(), 20);
        process.Pump();
    }
    return done;
}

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
    // Milliseconds from the navigation to each stage, and from the page's data to the frame.
    const std::vector<std::string> stages = {"main", "ready", "navigate", "data", "new content", "paint", "frame sent"};
    std::map<std::string, std::vector<double>> stageTimes;
    std::vector<double> dataToFrame;

    std::vector<double> curlTimes, starts, firstPaints, loads, clicks;
    for (int round = 0; round < rounds; ++round) {
        curlTimes.push_back(CurlFetch(url));
        DeleteFileA(tracePath.c_str());

        Recorder recorder;
        lumen::LumenProcess process(&recorder);
        const double started = Now();
        if (!process.Start(lumen::LumenProcess::DefaultProgram(), 640, 480)) {
            std::fprintf(stderr, "Lumenhost.exe did not start\n");
            return 1;
        }
        const double navigated = Now();
        process.Navigate(url);
        bool loaded = false;
        const ULONGLONG end = GetTickCount64() + 20000;
        while (recorder.loadEnd < 0 && !recorder.failed && GetTickCount64() < end) {
            WaitForSingleObject(process.EventsWaiting(), 20);
            process.Pump();
        }
        loaded = recorder.loadEnd > 0;
        if (!loaded) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        // Let the last frames of the load arrive.
        const ULONGLONG settle = GetTickCount64() + 300;
        while (GetTickCount64() < settle) {
            WaitForSingleObject(process.EventsWaiting(), 20);
            process.Pump();
        }
        starts.push_back(navigated - started);
        firstPaints.push_back(recorder.firstFrame - navigated);
        loads.push_back(recorder.loadEnd - navigated);
        const std::map<std::string, double> marks = ReadTrace(tracePath);
        for (const auto& mark : marks)
            stageTimes[mark.first].push_back(mark.second - navigated);
        if (marks.count("data"))
            dataToFrame.push_back(recorder.firstFrame - marks.at("data"));
        int x = 0, y = 0;
        if (recorder.FindButton(x, y)) {
            const double clicked = Now();
            process.Mouse(1, 0, x, y, 1, 0);
            process.Mouse(2, 0, x, y, 1, 0);
            bool got = false;
            const ULONGLONG wait = GetTickCount64() + 10000;
            while (recorder.message < 0 && GetTickCount64() < wait) {
                WaitForSingleObject(process.EventsWaiting(), 5);
                process.Pump();
            }
            got = recorder.message > 0;
            if (got)
                clicks.push_back(recorder.message - clicked);
        }
        process.Stop(2000);
    }
    const double c = Median(curlTimes);
    std::printf("rounds %d (medians, ms)\n", rounds);
    std::printf("curl fetch of the page       %8.1f\n", c);
    std::printf("Lumenhost start (spawn)      %8.1f\n", Median(starts));
    std::printf("navigation to first paint    %8.1f  (%.1fx curl)\n", Median(firstPaints), Median(firstPaints) / c);
    std::printf("  of which, from the navigation, in Lumenhost:\n");
    for (const std::string& stage : stages)
        std::printf("    %-24s %8.1f\n", stage.c_str(), Median(stageTimes[stage]));
    std::printf("    %-24s %8.1f\n", "frame received", Median(firstPaints));
    std::printf("page data to first paint     %8.1f\n", Median(dataToFrame));
    std::printf("navigation to load end       %8.1f  (%.1fx curl)\n", Median(loads), Median(loads) / c);
    std::printf("click to PrintQRCode         %8.1f  (%zu of %d clicks answered)\n", Median(clicks), clicks.size(),
                rounds);
    curl_global_cleanup();
    return 0;
}
