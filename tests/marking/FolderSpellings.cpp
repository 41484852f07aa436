/*
 * Builds, for one folder, a set of different path texts that all name it: the same text, a
 * trailing backslash, upper case, the 8.3 short name, the Z: Unix path under Wine, a junction, a
 * Windows symbolic link and a link made on the Unix side. Each spelling that works goes into
 * m_made, and each that does not leaves a reason in m_notMade. The links live in a temporary
 * folder made first. The destructor removes each link before that folder, since removing the
 * folder would follow a link left in it.
 */
#include "FolderSpellings.h"

#include <winioctl.h>

#include <cwctype>

#include "TestFiles.h"
#include "TestText.h"

namespace {

// The mount-point form of a reparse buffer (not in the user-mode headers).
struct MountPointReparseBuffer {
    // The first 8 bytes are the header (tag, data length, reserved); dataLength counts only what
    // follows them.
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteNameOffset;
    WORD substituteNameLength;
    WORD printNameOffset;
    WORD printNameLength;
    WCHAR pathBuffer[1024];
};

// True for anything that resolves, including a link whose target exists.
bool IsLinkOrFolder(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs)
{
    // Polls every 50 ms; with 5000 it checks the condition up to 101 times and fails once 5000 ms
    // have been waited.
    for (DWORD waited = 0; !condition(); waited += 50) {
        if (waited >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

std::wstring Quoted(const std::string& unixPath) { return L"\"" + Wide(unixPath) + L"\""; }

// The path on the Unix side under Wine, empty elsewhere.
std::string UnixPathOf(const std::wstring& path)
{
    // The export exists only under Wine; elsewhere GetProcAddress gives null and the result is
    // empty.
    typedef char*(CDECL * UnixFileName)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixFileName ? unixFileName(path.c_str()) : nullptr;
    if (!name)
        return std::string();
    const std::string result(name);
    // The returned name is freed from the process heap.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a Unix program, which Wine runs when given by its path under Z:.
bool RunUnixProgram(const std::wstring& commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Wine gives no handle that waits for a Unix program: the callers wait for its effect.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

FolderSpellings::FolderSpellings(const std::wstring& folder) : m_links(MakeTempFolder(L"spellings"))
{
    Add("the same text", folder);
    Add("a trailing backslash", folder + L"\\");
    std::wstring upper = folder;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    Add("other letter case", upper);
    // Each Try method either adds a spelling or records why it could not.
    TryShortName(folder);
    TryUnixPath(folder);
    TryJunction(folder);
    TryWindowsLink(folder);
    TryUnixLink(folder);
}

FolderSpellings::~FolderSpellings()
{
    // Removes the link itself, not the folder it points at; this covers both the junction and the
    // Windows symbolic link.
    for (const std::wstring& junction : m_junctions)
        RemoveDirectoryW(junction.c_str());
    for (const UnixLink& link : m_unixLinks) {
        RunUnixProgram(L"Z:\\bin\\rm -f " + Quoted(link.unixPath));
        WaitFor([&] { return !IsLinkOrFolder(link.path); }, 5000);
    }
    // Only once no link into the folder is left: the removal would follow it.
    RemoveFolder(m_links);
}

void FolderSpellings::Add(const std::string& kind, const std::wstring& path) { m_made.push_back({kind, path}); }

void FolderSpellings::TryShortName(const std::wstring& folder)
{
    wchar_t shortName[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
    // 0 means failure, and a length of MAX_PATH or more means the buffer was too small.
    if (length == 0 || length >= MAX_PATH)
        m_notMade.push_back("the short 8.3 name: GetShortPathNameW failed, error " + std::to_string(GetLastError()));
    else if (_wcsicmp(shortName, folder.c_str()) == 0)
        m_notMade.push_back("the short 8.3 name: the folder has none other than its own");
    else
        Add("the short 8.3 name", shortName);
}

void FolderSpellings::TryUnixPath(const std::wstring& folder)
{
    const std::string unixPath = UnixPathOf(folder);
    if (unixPath.empty()) {
        m_notMade.push_back("the Unix path under drive Z: (not under Wine)");
        return;
    }
    std::wstring path = L"Z:" + Wide(unixPath);
    // E.g. /tmp/a becomes Z:\tmp\a.
    for (wchar_t& c : path)
        c = c == L'/' ? L'\\' : c;
    Add("the Unix path under drive Z:", path);
}

void FolderSpellings::TryJunction(const std::wstring& folder)
{
    const std::wstring junction = m_links + L"junction";
    if (!CreateDirectoryW(junction.c_str(), nullptr)) {
        m_notMade.push_back("a junction: no folder for it");
        return;
    }
    HANDLE handle = CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Taken from the open, so a failed open reports its own error.
    DWORD error = GetLastError();
    bool made = false;
    if (handle != INVALID_HANDLE_VALUE) {
        // The substitute name is the NT form of the folder; the print name stays empty, its
        // terminator coming from the zeroed buffer.
        const std::wstring target = L"\\??\\" + folder;
        MountPointReparseBuffer buffer = {};
        buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
        buffer.substituteNameLength = static_cast<WORD>(target.size() * sizeof(wchar_t));
        // Leaves room for the substitute name's terminator before the empty print name.
        buffer.printNameOffset = static_cast<WORD>(buffer.substituteNameLength + sizeof(wchar_t));
        target.copy(buffer.pathBuffer, target.size());
        // The two names with their terminators, after the four name fields.
        buffer.dataLength = static_cast<WORD>(8 + buffer.printNameOffset + sizeof(wchar_t));
        DWORD returned = 0;
        made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.dataLength, nullptr, 0, &returned,
                               nullptr) != FALSE;
        error = GetLastError();
        CloseHandle(handle);
    }
    if (made) {
        m_junctions.push_back(junction);
        Add("a junction", junction);
    } else {
        // The empty folder is removed so that a failed try leaves nothing behind.
        RemoveDirectoryW(junction.c_str());
        m_notMade.push_back("a junction: FSCTL_SET_REPARSE_POINT failed, error " + std::to_string(error));
    }
}

void FolderSpellings::TryWindowsLink(const std::wstring& folder)
{
    const std::wstring link = m_links + L"windows_link";
    // 2: SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE.
    const BOOL answered = CreateSymbolicLinkW(link.c_str(), folder.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 2);
    // Taken at once, before IsLinkOrFolder can change the last error.
    const DWORD error = GetLastError();
    if (answered && IsLinkOrFolder(link)) {
        // Kept with the junctions because RemoveDirectoryW removes this directory link the same
        // way.
        m_junctions.push_back(link);
        Add("a symbolic link made by Windows", link);
    } else if (answered) {
        m_notMade.push_back("a symbolic link made by Windows: CreateSymbolicLinkW answered success but made nothing");
    } else {
        m_notMade.push_back("a symbolic link made by Windows: CreateSymbolicLinkW failed, error " +
                            std::to_string(error));
    }
}

void FolderSpellings::TryUnixLink(const std::wstring& folder)
{
    const std::string target = UnixPathOf(folder);
    const std::string links = UnixPathOf(m_links);
    if (target.empty() || links.empty()) {
        m_notMade.push_back("a symbolic link on the Unix side (not under Wine)");
        return;
    }
    // Avoids a double slash when the Unix path already ends in one.
    const std::string link = links + (links.back() == '/' ? "" : "/") + "unix_link";
    const std::wstring path = m_links + L"unix_link";
    if (!RunUnixProgram(L"Z:\\bin\\ln -s " + Quoted(target) + L" " + Quoted(link)) ||
        !WaitFor([&] { return IsLinkOrFolder(path); }, 5000)) {
        m_notMade.push_back("a symbolic link on the Unix side: ln did not run");
        return;
    }
    m_unixLinks.push_back({link, path});
    Add("a symbolic link on the Unix side", path);
}
