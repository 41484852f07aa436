// A Lumenhost driven the way the browser library drives it, for tests: the events it sent, the
// last whole view, and waits that pump its channel.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cef/LumenProcess.h"

struct BridgeMessage {
    std::string name;
    std::string frameUrl;
    bool mainFrame = false;
    std::vector<std::string> args;
};

struct LoadError {
    std::string url;
    int code = 0;
    std::string text;
};

class PageSession : public lumen::LumenObserver {
public:
    PageSession(int width, int height);
    ~PageSession() override;

    lumen::LumenProcess& Process() { return m_process; }
    bool Started() const { return m_started; }

    // Pumps the channel until done() or timeoutMs passed; the answer of done().
    bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs = 20000);
    // Navigates and waits for its end or error; true on a load end.
    bool Load(const std::string& url, DWORD timeoutMs = 20000);
    // Waits until no frame has come for quietMs (the page has settled).
    void Settle(DWORD quietMs = 400, DWORD timeoutMs = 10000);
    // A left click (press and release) at the view point.
    void Click(int x, int y);

    // The view as last painted: B, G, R, A rows top-down.
    const std::vector<uint8_t>& View() const { return m_view; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t Pixel(int x, int y) const;  // 0xRRGGBB
    // Writes the view as a PNG.
    bool SavePng(const std::wstring& path) const;

    std::vector<std::string> loadEnds;
    std::vector<LoadError> loadErrors;
    std::vector<BridgeMessage> messages;
    std::vector<std::string> titles;
    int frames = 0;
    bool gone = false;

    void OnFrame(const uint8_t* pixels, int width, int height, const std::vector<RECT>& dirty) override;
    void OnTitle(const std::string& title) override { titles.push_back(title); }
    void OnLoadEnd(const std::string& url) override { loadEnds.push_back(url); }
    void OnLoadError(const std::string& url, int code, const std::string& text) override
    {
        loadErrors.push_back({url, code, text});
    }
    void OnProcessMessage(const std::string& name, const std::string& frameUrl, bool mainFrame,
                          const std::vector<std::string>& args) override
    {
        messages.push_back({name, frameUrl, mainFrame, args});
    }
    void OnGone() override { gone = true; }

private:
    lumen::LumenProcess m_process;
    bool m_started = false;
    std::vector<uint8_t> m_view;
    int m_width = 0;
    int m_height = 0;
    DWORD m_lastFrame = 0;
};

// The folder the tests keep their pictures in (created on first use).
std::wstring PictureFolder();
