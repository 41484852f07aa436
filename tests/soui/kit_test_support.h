// Shared pieces of the kit tests: the application with the test resources, a host window that
// records the events it sees, and real mouse input at control centres.
#pragma once

#include "soui/soui.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kit_test {

// An event as a host or subscriber saw it: who saw it, the event id and the sender's name.
struct SeenEvent {
    std::wstring seenBy;
    int id;
    std::wstring sender;
    bool operator==(const SeenEvent& other) const
    {
        return seenBy == other.seenBy && id == other.id && sender == other.sender;
    }
};

void PrintTo(const SeenEvent& e, std::ostream* out);

// A shared record of events in the order they arrived.
using EventLog = std::vector<SeenEvent>;

// A host window whose event handler writes into a log.
class RecordingHost : public soui::SHostWnd {
public:
    RecordingHost(LPCWSTR layout, EventLog* log) : SHostWnd(layout), log_(log) {}
    BOOL OnFireEvent(soui::EventArgs* e) override;
    // Whether the handler reports events as handled.
    bool answer = false;

private:
    EventLog* log_;
};

// A subscriber object with a member-function handler.
class RecordingSubscriber {
public:
    RecordingSubscriber(const std::wstring& name, EventLog* log) : name_(name), log_(log) {}
    bool OnEvent(soui::EventArgs* e);
    bool stopBubble = false;

private:
    std::wstring name_;
    EventLog* log_;
};

// Creates and shows a host for a test layout; destroyed with the returned object.
template <class Host = soui::SHostWnd, class... Args>
std::unique_ptr<Host> MakeHost(LPCWSTR layout, Args&&... args)
{
    auto host = std::make_unique<Host>(layout, std::forward<Args>(args)...);
    if (!host->Create(nullptr, 100, 100, 0, 0))
        return nullptr;
    host->SendMessage(WM_INITDIALOG);
    host->ShowWindow(SW_SHOWNOACTIVATE);
    return host;
}

POINT CenterOf(soui::SWindow* window);
void MouseMove(soui::SHostWnd* host, POINT point);
void Click(soui::SHostWnd* host, POINT point);
// The colour (0xRRGGBB) of one pixel of the host rendered now.
DWORD PixelAt(soui::SHostWnd* host, POINT point);
// Runs posted work for a short while (messages already queued).
void PumpMessages();

}  // namespace kit_test
