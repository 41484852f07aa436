// Two relays through which code without a pointer to the controller or to the sign-in window
// reaches them: toasts go to the controller, the deletion of a remembered account to the sign-in
// window. Neither relay owns its target.
#pragma once

#include <windows.h>

#include <atl/atl.h>

#include <memory>

// The target of UIToastCallback; the controller implements it.
class ToastEvent {
public:
    virtual HRESULT ShowToast(int show, CStringW text, CStringW title) = 0;

protected:
    ~ToastEvent() = default;
};

// The target of UIEditCallback; the sign-in window implements it.
class DelEditEvent {
public:
    virtual HRESULT OnAccountDeleted(CStringW account) = 0;

protected:
    ~DelEditEvent() = default;
};

class UIToastCallback {
public:
    static UIToastCallback* GetInstance();

    // E_FAIL for a null target, which leaves the old one in place.
    HRESULT SetTarget(ToastEvent* target);
    // Shows the toast through the target when one is set; always 0.
    HRESULT ShowToast(CStringW text, CStringW title);

private:
    ToastEvent* m_target = nullptr;
};

class UIEditCallback {
public:
    static UIEditCallback* GetInstance();

    HRESULT SetTarget(DelEditEvent* target);
    // Tells the target when one is set; always 1.
    HRESULT NotifyAccountDeleted(CStringW account);

private:
    DelEditEvent* m_target = nullptr;
};
