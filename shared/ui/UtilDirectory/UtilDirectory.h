// Folder helpers of the marking and label clients, and the per-user picture cache they share:
// <roaming application data>\Quarne\OmbiMarking\Common\ for downloaded pictures and
// ...\Photo\ for the circular copies of the teacher's photo.
#pragma once

#include <windows.h>

#include <string>

namespace UtilDirectory {

bool IsDirectory(const wchar_t* path);
// Creates the folder and every missing parent; false when any of them cannot be made.
bool CreateFolderPath(const std::wstring& path);
// The cache folders, with their trailing '\', created when missing; the caller frees the BSTR.
HRESULT GetCommonDir(BSTR* folder);
HRESULT GetPhotoDir(BSTR* folder);
bool FileExists(const wchar_t* path);
DWORD GetFileSizeLow(const wchar_t* path);
int DeleteFilePath(const wchar_t* path);

// Whether a name taken from an address or from platform data may name a file of a cache folder:
// one plain component, no separators, no drive or stream colon, no "." or "..", no characters a
// file name cannot hold, no control characters.
bool IsPlainFileName(const std::wstring& name);
// The text after the last '/' (the whole text when it has none).
std::wstring LastUrlComponent(const std::wstring& address);

}  // namespace UtilDirectory
