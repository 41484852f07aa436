// Program, module, temporary and application-data folders, and the parts of a path.
// Paths are narrow strings in the ANSI code page; a folder returned by a "...Dir" function ends
// with a backslash. Failure gives an empty string.
#pragma once

#include <string>

// Full path of the running program's executable (of the host program when called from a DLL).
std::string GetModulePath();
// GetModulePath up to and including its last backslash.
std::string GetModuleDir();
// The executable's file name without its extension.
std::string GetModuleName();

// Full path of the module (program or DLL) that holds this code.
std::string GetCurrentModulePath();
std::string GetCurrentModuleName();
std::string GetCurrentModuleDir();

// The user's temporary folder.
std::string GetTempDir();
// The all-users application-data folder, made (and opened to the local Users group) when missing;
// "c:\" when the shell cannot name it.
std::string GetCommonAppDataDir();

// The part of a path after its last backslash; "" when it has none.
std::string GetPathFileName(const std::string& path);
// The extension of a path with its leading ".", as _splitpath gives it.
std::string GetFileExtension(const std::string& path);
