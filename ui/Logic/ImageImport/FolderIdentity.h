// CFolderIdentity: which folder a path names, whatever its spelling. A trailing backslash, a short
// 8.3 name, a junction or a link all lead to the same folder on the same volume, which the volume
// serial number and the file index tell apart where the text of the paths cannot.
//
// A plain value; any thread.
#pragma once

#include <windows.h>

#include <string>

class CFolderIdentity {
public:
    // False when the folder cannot be opened or is no folder.
    static bool Read(const std::wstring& folder, CFolderIdentity* identity);
    // True when both name the same folder. When either cannot be opened, their full paths are
    // compared as text instead (without regard to case or a trailing backslash).
    static bool IsSameFolder(const std::wstring& first, const std::wstring& second);

    bool operator==(const CFolderIdentity& other) const;
    bool operator!=(const CFolderIdentity& other) const { return !(*this == other); }

private:
    DWORD m_volumeSerial = 0;
    DWORD m_indexHigh = 0;
    DWORD m_indexLow = 0;
};
