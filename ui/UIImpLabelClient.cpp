// Starting the label client for the signed-in teacher.
#include "UIImp.h"

#include <algorithm>

#include <QuarneBase/QuarneBaseApi.h>

#include "XLog.h"
#include "AssertOut.h"

namespace {

// One argument quoted so that the label client's command-line parsing gives it back unchanged,
// blanks, quotes and trailing backslashes included.
std::wstring QuoteArgument(const std::wstring& value)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : value) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

}  // namespace

void CUIImp::PrintQRCode()
{
    CComBSTR ticket;
    QuarneBase::MultiByteToWideChar(CP_UTF8, m_session.Ticket().c_str(), &ticket);
    LaunchLabelClient(m_session.UserName(), m_session.Account(),
                      ticket.m_str ? std::wstring(ticket.m_str) : std::wstring(), m_session.PhotoPath());
}

HRESULT CUIImp::LaunchLabelClient(const std::wstring& userName, const std::wstring& account,
                                  const std::wstring& ticket, const std::wstring& photoPath)
{
    CComBSTR programFolder;
    if (FAILED(QuarneBase::GetAppDir(&programFolder)) || programFolder.Length() == 0) {
        // Without the program folder the system's search path would pick the program to start.
        OMBI_ASSERT_OUT(L"UIImp", L"GetAppDir", L"no program folder");
        return E_FAIL;
    }

    std::wstring nameWithoutBlanks = userName;
    nameWithoutBlanks.erase(std::remove(nameWithoutBlanks.begin(), nameWithoutBlanks.end(), L' '),
                            nameWithoutBlanks.end());

    // The program is named by its full path and every value is quoted: a folder or a value with
    // a blank can neither start another program nor reach the label client cut in two.
    const std::wstring programPath = std::wstring(programFolder.m_str) + L"Tessvane.exe";
    std::wstring commandLine = QuoteArgument(programPath);
    commandLine += L" -a " + QuoteArgument(account);
    commandLine += L" -u " + QuoteArgument(nameWithoutBlanks);
    commandLine += L" -t " + QuoteArgument(ticket);
    commandLine += L" -h " + QuoteArgument(photoPath);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(programPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process)) {
        XLog(64, L"启动二维码客户端失败，错误码：%lu", GetLastError());
        return E_FAIL;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}
