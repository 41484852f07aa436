/*
 * Lets a program through the Windows firewall over COM. It checks the system release, opens an
 * apartment for the call, converts the ANSI path to a BSTR, and then takes one of two routes. On
 * the kWindowsXp release it adds an entry to the current profile's authorized applications. On
 * later releases it adds an inbound allow rule through the policy-2 interfaces. Each route first
 * looks for an entry that already allows the program and returns true without change when it finds
 * one.
 */
#include "FirewallHelper.h"

#include <windows.h>
#include <netfw.h>
#include <oleauto.h>
#include <wrl/client.h>

#include "WindowsVersion.h"

using Microsoft::WRL::ComPtr;

namespace {

// Class ids passed to CoCreateInstance by the two routes below.
const CLSID kNetFwMgrClass = {0x304ce942, 0x6e39, 0x40d8, {0x94, 0x3a, 0xb9, 0x13, 0xc4, 0x0c, 0x9c, 0xd4}};
const CLSID kNetFwAuthorizedApplicationClass = {
    0xec9846b3, 0x2762, 0x4a6b, {0xa2, 0x14, 0x6a, 0xcb, 0x60, 0x34, 0x62, 0xd2}};
const CLSID kNetFwPolicy2Class = {0xe2b3c97f, 0x6ae1, 0x41ac, {0x81, 0x7a, 0xf6, 0xf9, 0x21, 0x66, 0xd7, 0xdd}};
const CLSID kNetFwRuleClass = {0x2c5bc43e, 0x3369, 0x4c33, {0xab, 0x0c, 0xbe, 0x94, 0x69, 0x67, 0x7a, 0xf4}};

// These are compared with the release value GetWindowsVersion writes; only kWindowsXp itself, or
// values from kWindowsVista upward, are handled.
const int kWindowsXp = 5;
const int kWindowsVista = 7;

class Bstr {
public:
    explicit Bstr(const std::string& ansiText) : m_text(nullptr)
    {
        // The first call measures the converted length. An empty or unconvertible string still
        // gets a zero-length BSTR, so Get() is null only when allocation fails.
        int length = MultiByteToWideChar(CP_ACP, 0, ansiText.data(), static_cast<int>(ansiText.size()), nullptr, 0);
        m_text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
        if (m_text && length > 0)
            MultiByteToWideChar(CP_ACP, 0, ansiText.data(), static_cast<int>(ansiText.size()), m_text, length);
    }
    Bstr() : m_text(nullptr) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR Get() const { return m_text; }
    // Frees any held string before handing out its address, so a getter can write into it without
    // leaking.
    BSTR* Out()
    {
        SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }

private:
    BSTR m_text;
};

// COM for the duration of one call; a thread already in another apartment keeps it.
class ComApartment {
public:
    // A failure such as RPC_E_CHANGED_MODE leaves the thread's existing apartment alone and skips
    // CoUninitialize; S_FALSE counts as success and is balanced.
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_result;
};

bool AllowAsAuthorizedApplication(const Bstr& path, const Bstr& name)
{
    ComPtr<INetFwMgr> manager;
    ComPtr<INetFwPolicy> policy;
    ComPtr<INetFwProfile> profile;
    ComPtr<INetFwAuthorizedApplications> applications;
    if (FAILED(CoCreateInstance(kNetFwMgrClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&manager)))
        || FAILED(manager->get_LocalPolicy(&policy)) || FAILED(policy->get_CurrentProfile(&profile))
        || FAILED(profile->get_AuthorizedApplications(&applications)))
        return false;

    ComPtr<INetFwAuthorizedApplication> existing;
    // An entry that is present and enabled counts as done; a disabled or unreadable one falls
    // through to the Add below.
    if (SUCCEEDED(applications->Item(path.Get(), &existing)) && existing) {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (SUCCEEDED(existing->get_Enabled(&enabled)) && enabled != VARIANT_FALSE)
            return true;
    }

    ComPtr<INetFwAuthorizedApplication> application;
    if (FAILED(CoCreateInstance(kNetFwAuthorizedApplicationClass, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&application)))
        || FAILED(application->put_ProcessImageFileName(path.Get())) || FAILED(application->put_Name(name.Get())))
        return false;
    return SUCCEEDED(applications->Add(application.Get()));
}

bool SamePath(BSTR first, BSTR second)
{
    // The comparison is case-insensitive under the invariant locale; a null on either side never
    // matches.
    return first && second && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, first, -1, second, -1) == CSTR_EQUAL;
}

bool AllowWithFirewallRule(const Bstr& path, const std::string& name)
{
    ComPtr<INetFwPolicy2> policy;
    ComPtr<INetFwRules> rules;
    if (FAILED(CoCreateInstance(kNetFwPolicy2Class, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&policy)))
        || FAILED(policy->get_Rules(&rules)))
        return false;

    Bstr ruleName("Allow " + name);
    ComPtr<INetFwRule> existing;
    // A rule with this name but another program path falls through to the Add below.
    if (SUCCEEDED(rules->Item(ruleName.Get(), &existing)) && existing) {
        Bstr existingPath;
        if (SUCCEEDED(existing->get_ApplicationName(existingPath.Out())) && SamePath(existingPath.Get(), path.Get()))
            return true;
    }

    ComPtr<INetFwRule> rule;
    // Any setter's failure aborts before the rule is added.
    if (FAILED(CoCreateInstance(kNetFwRuleClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&rule)))
        || FAILED(rule->put_Name(ruleName.Get())) || FAILED(rule->put_ApplicationName(path.Get()))
        || FAILED(rule->put_Direction(NET_FW_RULE_DIR_IN)) || FAILED(rule->put_Action(NET_FW_ACTION_ALLOW))
        || FAILED(rule->put_Profiles(NET_FW_PROFILE2_ALL)) || FAILED(rule->put_Enabled(VARIANT_TRUE)))
        return false;
    return SUCCEEDED(rules->Add(rule.Get()));
}

}  // namespace

bool AddFirewallException(const std::string& programPath, const std::string& name)
{
    int release = -1;
    if (!GetWindowsVersion(release))
        return false;
    // Releases outside those two forms fail before COM is started.
    if (release != kWindowsXp && release < kWindowsVista)
        return false;

    // Created first so it is torn down last, after the helpers have released every interface
    // pointer.
    ComApartment apartment;
    Bstr path(programPath);
    if (!path.Get())
        return false;
    if (release == kWindowsXp) {
        Bstr displayName(name);
        return displayName.Get() && AllowAsAuthorizedApplication(path, displayName);
    }
    return AllowWithFirewallRule(path, name);
}
