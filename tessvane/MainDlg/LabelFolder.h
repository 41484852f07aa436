// The folder a print job unpacks its archive into, made empty before each job and listed for its
// label images. Wide calls throughout, so that an image named outside the ANSI code page is found
// and printed like any other.
#pragma once

#include <string>
#include <vector>

namespace LabelFolder {

// Deletes everything inside the folder (ending in '\') and makes it when missing; true when it
// then exists and is empty.
bool MakeEmpty(const std::wstring& folder);

// The PNG files directly in the folder (ending in '\'), ordered by their names.
std::vector<std::wstring> LabelImages(const std::wstring& folder);

}  // namespace LabelFolder
