// One backup of the scan folder: its content is copied with one shell operation into a folder
// named by the local date and time under the backup folder, and then the scan folder loses
// exactly the files that the copy holds. A file that arrived during the copy, or one that the copy
// missed, stays where it is; nothing is removed when the copy failed or no backup folder is known.
// A copy counts as made only when the dated folder exists afterwards with the files in it.
// Pages that are still to be uploaded can be kept in the scan folder.
//
// A backup never overwrites: each goes into a dated folder of its own (one made in the same second
// before it gets the next free name, "2024-03-05-07-08-09(1)"), and its files keep their
// sub-folders of the scan folder.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

class CScanFolderBackup {
public:
    CScanFolderBackup(const std::wstring& scanFolder, const std::wstring& backupFolder);

    // Files of the scan folder that Run copies but leaves in place (full paths, in any letter case).
    void KeepInPlace(const std::set<std::wstring>& paths);
    // S_OK after a copy, S_FALSE when there was nothing to copy or nowhere to copy to, E_FAIL when
    // the copy failed or the backup folder lies inside the scan folder.
    HRESULT Run();
    // Copies the given files of the scan folder (one upload task's pages), together with the
    // folder's files that are not pages, and removes each file whose copy is whole. The same
    // results as Run; E_FAIL as soon as one file could not be copied.
    HRESULT RunFiles(const std::vector<std::wstring>& files);
    // Where the copy went (empty before Run or when nothing was copied).
    const std::wstring& Destination() const { return m_destination; }

    // "%.4d-%.2d-%.2d-%.2d-%.2d-%.2d" of the time.
    static std::wstring FolderNameFor(const SYSTEMTIME& time);
    // True when path is the folder itself or lies inside it, whatever the spelling (letter case,
    // trailing "\", "." and ".." steps).
    static bool IsSameOrInside(const std::wstring& path, const std::wstring& folder);

private:
    // Removes from folder every file whose copy in copyFolder has the same size, unless it is kept,
    // then the sub-folders that end up empty.
    void RemoveCopiedEntries(const std::wstring& folder, const std::wstring& copyFolder) const;
    // Creates the folder and every missing parent; true when it is a folder afterwards.
    static bool MakeFolder(const std::wstring& folder);
    // The dated folder of now under the backup folder, or the next free name after it.
    std::wstring DatedDestination() const;
    // Where a file of the scan folder goes under the destination: its path below the scan folder
    // (its name alone for a file outside it).
    std::wstring CopyPathFor(const std::wstring& source, const std::wstring& destination) const;

    std::wstring m_scanFolder;
    std::wstring m_backupFolder;
    std::wstring m_destination;
    // Lower case, each as folder (without a trailing "\") + "\" + name.
    std::set<std::wstring> m_kept;
};
