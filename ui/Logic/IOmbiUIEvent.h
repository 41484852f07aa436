// How the update window drives the controller.
#pragma once

#include <string>

class IOmbiUIEvent {
public:
    virtual void StartDownloadUpdate() = 0;
    virtual void CancelDownloadUpdate() = 0;
    // setupPath: the downloaded setup program, UTF-8.
    virtual void InstallUpdate(std::string setupPath) = 0;

protected:
    ~IOmbiUIEvent() = default;
};
