// Runs registered callbacks, last registered first, when it is destroyed. The program keeps one
// on the stack of its entry function; singletons register their destroyers with it.
//
// A manager made while another exists shadows it until destroyed (tests use this).
#pragma once

#include <utility>
#include <vector>

namespace base {

class AtExitManager
{
public:
    typedef void (*AtExitCallbackType)(void* param);

    AtExitManager();
    ~AtExitManager();

    AtExitManager(const AtExitManager&) = delete;
    AtExitManager& operator=(const AtExitManager&) = delete;

    // False (and the callback is never run) when no manager exists. Callable from any thread.
    static bool RegisterCallback(AtExitCallbackType callback, void* param);
    // Runs and forgets the callbacks of the innermost manager now.
    static void ProcessCallbacksNow();

private:
    void ProcessCallbacks();

    std::vector<std::pair<AtExitCallbackType, void*>> callbacks_;
    AtExitManager* next_;
};

}  // namespace base
