// A folder under the other spellings a folder choice may give for it: a trailing backslash, other
// letter case, the short 8.3 name, the Unix path under drive Z: (Wine), a junction, and symbolic
// links made by Windows or on the Unix side of the drive. Each spelling that this system can make
// is listed; what it cannot make is named, with the reason. Links are removed again at the end.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class FolderSpellings {
public:
    struct Spelling {
        std::string kind;
        std::wstring path;
    };

    // folder: an existing folder, without a trailing backslash.
    explicit FolderSpellings(const std::wstring& folder);
    ~FolderSpellings();
    FolderSpellings(const FolderSpellings&) = delete;
    FolderSpellings& operator=(const FolderSpellings&) = delete;

    const std::vector<Spelling>& Made() const { return m_made; }
    const std::vector<std::string>& NotMade() const { return m_notMade; }

private:
    void Add(const std::string& kind, const std::wstring& path);
    void TryShortName(const std::wstring& folder);
    void TryUnixPath(const std::wstring& folder);
    void TryJunction(const std::wstring& folder);
    void TryWindowsLink(const std::wstring& folder);
    void TryUnixLink(const std::wstring& folder);

    std::wstring m_links;
    std::vector<std::wstring> m_junctions;
    struct UnixLink {
        std::string unixPath;
        std::wstring path;
    };
    std::vector<UnixLink> m_unixLinks;
    std::vector<Spelling> m_made;
    std::vector<std::string> m_notMade;
};
