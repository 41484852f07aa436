// Count of the library's COM objects that are alive, for leak checks in tests.
#pragma once

#include <windows.h>

namespace QuarneBase {

class LiveObjects {
public:
    static void Add();
    static void Remove();
    static LONG Count();
};

}  // namespace QuarneBase
