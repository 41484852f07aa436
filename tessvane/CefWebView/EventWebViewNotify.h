// The browser control's event for a message of its page: the message's name and its arguments
// as text, in their order. A message that its page may not send arrives as refused, so that the
// window can tell the teacher why nothing happens.
#pragma once

#include <string>
#include <vector>

#include <soui/SEvents.h>

enum { EVT_WEBVIEW_NOTIFY = 10000900 };

class EventWebViewNotify : public soui::EventArgs {
public:
    enum { EventID = EVT_WEBVIEW_NOTIFY };
    static const wchar_t* GetEventName() { return L"on_webview_notify"; }

    explicit EventWebViewNotify(soui::SWindow* sender) : EventArgs(sender, EventID) {}

    std::wstring MessageName;
    std::vector<std::wstring> Arguments;
    bool Refused = false;
};
