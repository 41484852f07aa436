/*
 * Implements event dispatch: EventArgs records the sender with its id and name, and SEventSet
 * keeps event names and a list of subscribers for each event. A second subscription to the same
 * object and method is refused. Firing calls the subscribers in subscription order and counts in
 * handled how many returned true.
 */
#include "soui/SEvents.h"

#include "soui/SWindow.h"

#include <cstring>

namespace soui {

EventArgs::EventArgs(SWindow* senderWindow, int eventId)
    : sender(senderWindow),
      idFrom(senderWindow ? senderWindow->GetID() : 0),
      nameFrom(senderWindow ? senderWindow->GetName() : std::wstring()),
      id(eventId)
{
}

bool Subscriber::SameTarget(const Subscriber& other) const
{
    // A match needs the same non-null object and byte-equal method keys, so a subscriber without
    // an object never matches and can neither be refused as a duplicate nor removed this way.
    return object_ != nullptr && object_ == other.object_ &&
           memcmp(methodKey_, other.methodKey_, sizeof methodKey_) == 0;
}

void SEventSet::AddEvent(int eventId, const std::wstring& name)
{
    names_[eventId] = name;
}

std::wstring SEventSet::GetEventName(int eventId) const
{
    auto found = names_.find(eventId);
    return found == names_.end() ? std::wstring() : found->second;
}

bool SEventSet::HasEvent(int eventId) const
{
    return names_.count(eventId) != 0;
}

bool SEventSet::SubscribeEvent(int eventId, const Subscriber& subscriber)
{
    auto& list = subscribers_[eventId];
    for (const auto& existing : list) {
        if (existing->SameTarget(subscriber))
            return false;
    }
    // Shared ownership lets the copy taken in FireEvent keep a subscriber alive even if it is
    // unsubscribed during dispatch.
    list.push_back(std::make_shared<Subscriber>(subscriber));
    return true;
}

bool SEventSet::UnsubscribeEvent(int eventId, const Subscriber& subscriber)
{
    auto found = subscribers_.find(eventId);
    if (found == subscribers_.end())
        return false;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->SameTarget(subscriber)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

void SEventSet::FireEvent(EventArgs& e)
{
    // While muted_ is set, events are dropped, not queued.
    if (muted_)
        return;
    auto found = subscribers_.find(e.id);
    if (found == subscribers_.end())
        return;
    // A handler may change the subscriptions (or set a text that fires again): work on a copy.
    std::vector<std::shared_ptr<Subscriber>> copy = found->second;
    for (const auto& subscriber : copy) {
        if ((*subscriber)(&e))
            ++e.handled;
    }
}

}  // namespace soui
