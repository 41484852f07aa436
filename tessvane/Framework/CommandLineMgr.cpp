/*
 * Splits the command text with CommandLineToArgvW and fills the four values of the CCommandLineMgr
 * singleton from switch/value pairs. ArgumentVector owns the split array and frees it with
 * LocalFree. Parse fills the values and the getters read them afterwards.
 */
#include "CommandLineMgr.h"

#include <shellapi.h>
#include <wchar.h>

namespace {

// Frees the vector of CommandLineToArgvW.
class ArgumentVector {
public:
    explicit ArgumentVector(const wchar_t* commandLine)
    {
        if (commandLine && *commandLine)
            m_arguments = CommandLineToArgvW(commandLine, &m_count);
        // A failed split also counts as no arguments, so At is never called on a null array.
        if (!m_arguments)
            m_count = 0;
    }
    ~ArgumentVector()
    {
        if (m_arguments)
            LocalFree(m_arguments);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    int Count() const { return m_count; }
    const wchar_t* At(int index) const { return m_arguments[index]; }

private:
    LPWSTR* m_arguments = nullptr;
    int m_count = 0;
};

}  // namespace

CCommandLineMgr* CCommandLineMgr::GetInstance()
{
    static CCommandLineMgr s_instance;
    return &s_instance;
}

HRESULT CCommandLineMgr::Parse(const wchar_t* commandLine)
{
    m_account.clear();
    m_userName.clear();
    m_ticket.clear();
    m_headPhoto.clear();

    // The text carries no program path: element 0 is the first real argument. An empty text
    // would make CommandLineToArgvW answer with the program's own path, so it is not split.
    const ArgumentVector arguments(commandLine);
    struct Switch {
        const wchar_t* name;
        std::wstring* value;
    };
    // Each switch name maps to the member its value goes into.
    const Switch switches[] = {{L"a", &m_account}, {L"u", &m_userName}, {L"h", &m_headPhoto}, {L"t", &m_ticket}};

    // An unknown argument, or a switch with nothing after it, is skipped one at a time. A matched
    // switch always consumes the next argument, even one that looks like a switch: "-a -u x" sets
    // the account to "-u" and then skips "x". A switch given twice keeps its last value.
    int i = 0;
    while (i < arguments.Count() && arguments.At(i)) {
        const Switch* matched = nullptr;
        for (const Switch& candidate : switches) {
            if (IsSwitch(arguments.At(i), candidate.name)) {
                matched = &candidate;
                break;
            }
        }
        if (matched && i + 1 < arguments.Count() && arguments.At(i + 1)) {
            *matched->value = arguments.At(i + 1);
            i += 2;
        } else {
            ++i;
        }
    }
    return 0;
}

// The dash is tested before the quote, so "-\"A\"" names switch a, while "\"-a\"" does not:
// dropping the quotes leaves "-a". Whenever a leading quote is found, the last character is
// dropped with it, whatever that character is.
bool CCommandLineMgr::IsSwitch(const wchar_t* argument, const wchar_t* switchName)
{
    if (!argument || !switchName)
        return false;
    std::wstring name(argument);
    if (!name.empty() && name[0] == L'-')
        name.erase(0, 1);
    if (!name.empty() && name[0] == L'"') {
        name.erase(0, 1);
        if (!name.empty())
            name.pop_back();
    }
    return _wcsicmp(name.c_str(), switchName) == 0;
}
