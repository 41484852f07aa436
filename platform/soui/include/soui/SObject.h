// Class names for kit objects (controls and skins): every class answers to its own name and to
// the names of its bases, so that "window" matches every control.
#pragma once

#include <windows.h>

// Inside a kit class: its class name, the class test and the class-name query.
#define KIT_CLASS_NAME(ThisClass, BaseClass, name)                                   \
public:                                                                               \
    static LPCWSTR GetClassName() { return name; }                                    \
    LPCWSTR GetObjectClass() const override { return name; }                          \
    bool IsClass(LPCWSTR className) const override                                    \
    {                                                                                 \
        return (className && _wcsicmp(className, name) == 0) || BaseClass::IsClass(className); \
    }                                                                                 \
                                                                                      \
private:
