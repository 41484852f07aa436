// Folders held open so that nobody can rename, move or delete them while they are held (the
// handles share no delete access), each one checked to be a folder of its own and not a junction,
// symbolic link or other reparse point. What is then done by path in or below the held folders
// happens in the folders that were checked, never where a link planted meanwhile would lead.
// Used by one thread at a time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CFolderPins {
public:
    enum Outcome {
        kHeld,      // every folder asked for is held
        kMissing,   // a folder does not exist
        kNotPlain,  // a folder is a link, or a file stands in its place
        kFailed,    // a folder could not be opened
    };

    CFolderPins() = default;
    ~CFolderPins() { Release(); }
    CFolderPins(const CFolderPins&) = delete;
    CFolderPins& operator=(const CFolderPins&) = delete;

    // Holds one folder (a final backslash is ignored).
    Outcome Hold(const std::string& folder);

    // Holds, from the top down, every folder that path names below root. Root up to its last
    // backslash is trusted and not held; path must begin with it. Stops at the first folder that
    // is not held and says why; those above it stay held.
    Outcome HoldBelow(const std::string& root, const std::string& path);

    // Lets every held folder go.
    void Release();

private:
    // Holds the folders of path after start, each below the one before, from folder down.
    Outcome HoldEach(std::string folder, const std::string& path, std::string::size_type start);

    std::vector<HANDLE> m_held;
};
