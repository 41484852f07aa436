// The label client's command line: "-a <account> -u <user name> -t <ticket> -h <photo path>", as
// the marking client starts it. Each switch takes the next argument as its value, verbatim.
#pragma once

#include <windows.h>

#include <string>

class CCommandLineMgr {
public:
    static CCommandLineMgr* GetInstance();

    // Resets the four values, then reads the text (without the program path); always 0.
    HRESULT Parse(const wchar_t* commandLine);
    // Whether argument names the switch: one leading '-' and surrounding quotes are dropped and
    // case is ignored, so "a", "-a" and "-A" name switch a while "--a" names none.
    static bool IsSwitch(const wchar_t* argument, const wchar_t* switchName);

    std::wstring GetUserName() const { return m_userName; }
    std::wstring GetTicket() const { return m_ticket; }
    std::wstring GetHeadPhoto() const { return m_headPhoto; }

private:
    CCommandLineMgr() = default;
    CCommandLineMgr(const CCommandLineMgr&) = delete;
    CCommandLineMgr& operator=(const CCommandLineMgr&) = delete;

    // Kept as the marking client hands it over; nothing here reads it.
    std::wstring m_account;
    std::wstring m_userName;
    std::wstring m_ticket;
    std::wstring m_headPhoto;
};
