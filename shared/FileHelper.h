// Folder creation and deletion, file lookup and file queries over narrow paths in the ANSI code
// page (GetFileSize64 takes a wide path). Nothing here throws or logs; failure is false or -1.
#pragma once

#include <string>
#include <vector>

// Creates every missing folder of the path. True when the folder named by the whole path exists
// at the end.
bool CreateDirectoryRecursive(const std::string& path);
// With grantUsersAccess, the folder named by the whole path is not created but opened to the
// local Users group (GrantUsersFullAccess); a path that ends with a backslash has its last folder
// made with its parents. True when every parent exists and the grant succeeded.
bool CreateDirectoryRecursive(const std::string& path, bool grantUsersAccess);

// Deletes every file and sub-folder inside the folder, stopping at the first entry that cannot be
// removed; the folder itself stays. A missing folder counts as empty. Nothing is deleted through a
// link: a folder that is a junction or symbolic link is not emptied (false), a link inside is
// removed itself, and each folder is held while it is emptied so that it cannot be swapped for one.
bool DeleteDirectoryContents(const std::string& folder);
// DeleteDirectoryContents, then removes the folder.
bool DeleteDirectory(const std::string& folder);
// The same for a folder below a trusted root (up to its last backslash): every folder on the way
// from the root must be a folder of its own, and all stay held while the work is done. A link on
// the way refuses the work (false) and nothing is deleted; a missing folder counts as empty.
bool DeleteDirectoryContentsBelow(const std::string& root, const std::string& folder);
bool DeleteDirectoryBelow(const std::string& root, const std::string& folder);
// True when the folder lists nothing but "." and "..", or nothing at all.
bool IsDirectoryEmpty(const std::string& folder);

// Appends folder + "\" + name for every file (not folder) matching folder\*.extension, in the
// order the system lists them. False only when the folder or the extension is empty.
bool FindFilesByExtension(const std::string& folder, const std::string& extension, std::vector<std::string>& files);

// True when the path names an existing file or folder.
bool FileIsPresent(const std::string& path);
// Deletes the file when it exists; true only when it was found and deleted.
bool DeleteFileIfExists(const std::string& path);
bool CopyFileTo(const std::string& existingPath, const std::string& newPath, bool failIfExists);

// The size of a file in bytes; -1 when no file matches.
long long GetFileSize64(const std::wstring& path);
long long GetFileSize64A(const std::string& path);
