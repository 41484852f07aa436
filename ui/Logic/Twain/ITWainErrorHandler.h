// The controller's side of the scanner's errors: every code the scanner wrapper raises.
#pragma once

#include <windows.h>

class ITWainErrorHandler {
public:
    virtual ~ITWainErrorHandler() = default;
    virtual HRESULT OnTwainError(int code) = 0;
};
