// CImageFolderImporter: copies the JPEG files of a folder that the teacher picked into the watched
// scan folder, where the folder monitor takes them up like the scanner's own files.
//
// Each file is copied under a temporary name (".tmp", which the monitor leaves alone) and then
// renamed inside the scan folder, so the monitor never takes a half-copied file. A file of the same
// name already in the scan folder may be a page not uploaded yet and is never replaced: the copy
// gets the next free name "name(n).ext" instead.
//
// No state of its own: the import runs on the controller's ImageImportThread, the clean-up of
// leftover copies wherever a scan folder is taken up.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CImageFolderImporter {
public:
    struct Result {
        int copied = 0;   // under the file's own name
        int renamed = 0;  // under a free name, the own one being taken
        int failed = 0;
    };

    // E_FAIL when the folder cannot be listed or there is no scan folder, E_INVALIDARG when the
    // folder is the scan folder itself under whatever spelling; a single file that cannot be
    // copied is skipped (and counted). Once stop answers true no further file is copied.
    static HRESULT CopyImages(const std::wstring& folder, const std::wstring& scanFolder, Result* result,
                              const std::function<bool()>& stop = nullptr);
    // The names of the folder's JPEG files, in listing order: the text after the last "." of the
    // full path, lower-cased, is "jpg" or "jpeg". E_FAIL when nothing can be listed.
    static HRESULT ListJpegFiles(const std::wstring& folder, std::vector<std::wstring>* names);
    // Deletes the temporary copies that imports of an earlier run left in the scan folder when the
    // program ended during a copy; the number deleted.
    static int RemoveLeftoverCopies(const std::wstring& scanFolder);

private:
    // Renames the temporary copy to name or, when taken, to the next free "name(n).ext".
    static bool PlaceCopy(const std::wstring& temporary, const std::wstring& scanFolder, const std::wstring& name,
                          bool* renamed);
};
