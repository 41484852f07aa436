// The fixed version block of a program or library file.
#pragma once

#include <string>

// Writes the four parts of the file's version; false (nothing written) when the file carries no
// version block or it cannot be read.
bool GetFileVersion(const std::string& path, unsigned short* major, unsigned short* minor, unsigned short* build,
                    unsigned short* revision);
// The version as "major.minor.build.revision"; "" when it cannot be read.
std::string GetFileVersionText(const std::string& path);
