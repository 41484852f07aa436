/*
 * Keeps two process-wide relays. Each is a function-local singleton holding one raw target
 * pointer, set through SetTarget. Until a target is set, ShowToast and NotifyAccountDeleted
 * forward nothing and return their fixed values. A null target is refused and reported.
 */
#include "UIHelpCallback/UIHelpCallback.h"

#include <QuarneBase/QuarneBaseApi.h>

#include "AssertOut.h"

namespace {
const wchar_t kSourceName[] = L"UIHelpCallback\\UIHelpCallback";
}

UIToastCallback* UIToastCallback::GetInstance()
{
    static const std::shared_ptr<UIToastCallback> instance = std::make_shared<UIToastCallback>();
    return instance.get();
}

HRESULT UIToastCallback::SetTarget(ToastEvent* target)
{
    if (!target) {
        OMBI_ASSERT_OUT(kSourceName, L"target", L"no toast target");
        return E_FAIL;
    }
    // A later call replaces the earlier target, and once a target is set the relay cannot go back
    // to none.
    m_target = target;
    return S_OK;
}

HRESULT UIToastCallback::ShowToast(CStringW text, CStringW title)
{
    // The target is always asked to show the toast (1), with the text and title passed by value.
    if (m_target)
        m_target->ShowToast(1, text, title);
    return 0;
}

UIEditCallback* UIEditCallback::GetInstance()
{
    static const std::shared_ptr<UIEditCallback> instance = std::make_shared<UIEditCallback>();
    return instance.get();
}

HRESULT UIEditCallback::SetTarget(DelEditEvent* target)
{
    if (!target) {
        OMBI_ASSERT_OUT(kSourceName, L"target", L"no account-deletion target");
        return E_FAIL;
    }
    // As with the toast relay, each call replaces the target and a null one never gets here.
    m_target = target;
    return S_OK;
}

HRESULT UIEditCallback::NotifyAccountDeleted(CStringW account)
{
    if (m_target)
        m_target->OnAccountDeleted(account);
    return 1;
}
