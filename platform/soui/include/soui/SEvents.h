// Control events: their identifiers, the event record and the per-control event set with its
// subscribers.
#pragma once

#include <windows.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace soui {

class SWindow;

enum {
    EVT_SETFOCUS = 8100,
    EVT_KILLFOCUS = 8101,
    EVT_MOUSE_HOVER = 9000,
    EVT_MOUSE_LEAVE = 9001,
    EVT_CMD = 10000,
    EVT_ITEMPANEL_CLICK = 15000,
    EVT_ITEMPANEL_HOVER = 15001,
    EVT_ITEMPANEL_LEAVE = 15002,
    EVT_RE_NOTIFY = 16000,
    EVT_CB_SELCHANGE = 19000,
};

// One event as it travels from its control to the subscribers and on to the host window.
class EventArgs {
public:
    EventArgs(SWindow* sender, int eventId);
    virtual ~EventArgs() = default;

    int GetID() const { return id; }

    SWindow* sender;         // the control that fired the event
    int idFrom;              // its id
    std::wstring nameFrom;   // its name
    int id;                  // the event's identifier
    UINT handled = 0;        // how many subscribers reported the event as handled
    // A subscriber clears this to keep the event from its owner and from the host's handler.
    bool bubbleUp = true;
};

class EventCmd : public EventArgs {
public:
    explicit EventCmd(SWindow* sender) : EventArgs(sender, EVT_CMD) {}
};

class EventMouseHover : public EventArgs {
public:
    explicit EventMouseHover(SWindow* sender) : EventArgs(sender, EVT_MOUSE_HOVER) {}
};

class EventMouseLeave : public EventArgs {
public:
    explicit EventMouseLeave(SWindow* sender) : EventArgs(sender, EVT_MOUSE_LEAVE) {}
};

class EventSetFocus : public EventArgs {
public:
    explicit EventSetFocus(SWindow* sender) : EventArgs(sender, EVT_SETFOCUS) {}
};

class EventKillFocus : public EventArgs {
public:
    explicit EventKillFocus(SWindow* sender) : EventArgs(sender, EVT_KILLFOCUS) {}
};

// A text box's notification (EN_CHANGE when its text changed).
class EventRENotify : public EventArgs {
public:
    EventRENotify(SWindow* sender, DWORD notifyCode) : EventArgs(sender, EVT_RE_NOTIFY), iNotify(notifyCode) {}
    DWORD iNotify;
};

// A combo view's new selection (-1: none).
class EventCBSelChange : public EventArgs {
public:
    EventCBSelChange(SWindow* sender, int selection) : EventArgs(sender, EVT_CB_SELCHANGE), nCurSel(selection) {}
    int nCurSel;
};

// A list item panel was clicked, entered or left. The sender is the list; pItem is the item
// panel and iItem its position in the adapter.
class EventItemPanel : public EventArgs {
public:
    EventItemPanel(SWindow* list, int eventId, SWindow* item, int position)
        : EventArgs(list, eventId), pItem(item), iItem(position)
    {
    }
    SWindow* pItem;
    int iItem;
};

// A callable that receives an event and answers whether it handled it. Built from a member
// function of an object (the usual case), from a free function or from any callable.
class Subscriber {
public:
    template <class T, class Args>
    Subscriber(bool (T::*method)(Args*), T* object)
        : call_([method, object](EventArgs* e) { return (object->*method)(static_cast<Args*>(e)); }),
          object_(object)
    {
        static_assert(sizeof(method) <= sizeof(methodKey_), "member pointer larger than expected");
        memcpy(methodKey_, &method, sizeof(method));
    }

    template <class Args>
    Subscriber(bool (*function)(Args*))
        : call_([function](EventArgs* e) { return function(static_cast<Args*>(e)); }),
          object_(reinterpret_cast<void*>(function))
    {
    }

    explicit Subscriber(std::function<bool(EventArgs*)> callable) : call_(std::move(callable)) {}

    bool operator()(EventArgs* e) const { return call_(e); }
    // Two subscribers are the same when they name the same method of the same object.
    bool SameTarget(const Subscriber& other) const;

private:
    std::function<bool(EventArgs*)> call_;
    void* object_ = nullptr;
    unsigned char methodKey_[4 * sizeof(void*)] = {};
};

// The events of one control and their subscribers.
class SEventSet {
public:
    // Names an event of this control (custom events name themselves here).
    void AddEvent(int eventId, const std::wstring& name);
    std::wstring GetEventName(int eventId) const;
    bool HasEvent(int eventId) const;

    bool SubscribeEvent(int eventId, const Subscriber& subscriber);
    bool UnsubscribeEvent(int eventId, const Subscriber& subscriber);

    // Runs the event's subscribers in the order they subscribed; each that answers true counts
    // in the event's handled field. Subscribers may subscribe or unsubscribe meanwhile.
    void FireEvent(EventArgs& e);

    void SetMutedState(bool muted) { muted_ = muted; }
    bool IsMuted() const { return muted_; }

private:
    std::map<int, std::wstring> names_;
    std::map<int, std::vector<std::shared_ptr<Subscriber>>> subscribers_;
    bool muted_ = false;
};

}  // namespace soui
