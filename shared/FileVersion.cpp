/*
 * Reads a file's fixed version block through the version API and hands back its four 16-bit parts,
 * either through optional pointers or as dotted text.
 */
#include "FileVersion.h"

#include <windows.h>

#include <vector>

bool GetFileVersion(const std::string& path, unsigned short* major, unsigned short* minor, unsigned short* build,
                    unsigned short* revision)
{
    DWORD ignored = 0;
    // A size of 0 covers both a file without version data and one that cannot be read.
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query "\\" selects the VS_FIXEDFILEINFO record itself.
    char root[] = "\\";
    // The size check guards the field reads below against a short record.
    if (!VerQueryValueA(block.data(), root, reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed
        || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    // Each output pointer may be null to skip that part; e.g. dwFileVersionMS 0x00050002 gives
    // major 5 and minor 2.
    if (major)
        *major = HIWORD(fixed->dwFileVersionMS);
    if (minor)
        *minor = LOWORD(fixed->dwFileVersionMS);
    if (build)
        *build = HIWORD(fixed->dwFileVersionLS);
    if (revision)
        *revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}

std::string GetFileVersionText(const std::string& path)
{
    unsigned short parts[4] = {};
    if (!GetFileVersion(path, &parts[0], &parts[1], &parts[2], &parts[3]))
        return std::string();
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "."
        + std::to_string(parts[3]);
}
