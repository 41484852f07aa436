// Receives the error codes (CustomTwainErrorCode.h) that the TWAIN helper raises.
#pragma once

class ITwainErrorObserver {
public:
    virtual ~ITwainErrorObserver() = default;
    virtual void OnError(int code) = 0;
};
