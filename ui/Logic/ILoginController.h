// What the sign-in window asks of the controller: the sign-in itself, whether one succeeded, and
// the way out when the window closes before one did. Called on the UI thread.
#pragma once

#include <string>

class ILoginController {
public:
    // account and password as UTF-8; the result comes back to the window as WM_COMMAND.
    virtual HRESULT Login(const std::string& account, const std::string& password) = 0;
    virtual bool IsLoggedIn() const = 0;
    // Ends the process; does not return.
    virtual void ExitApplication() = 0;

protected:
    ~ILoginController() = default;
};
