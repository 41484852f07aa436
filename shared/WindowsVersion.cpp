/*
 * Reads the running system's version through GetVersionExA and maps major, minor, platform and
 * product type onto a small release code.
 */
#include "WindowsVersion.h"

namespace {

bool QueryVersion(OSVERSIONINFOEXA& version)
{
    // Zeroing the structure and setting its size to the extended form tells GetVersionExA to fill
    // the product-type fields as well.
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) != FALSE;
}

}  // namespace

int WindowsVersionCode(const OSVERSIONINFOEXA& version)
{
    switch (version.dwMajorVersion) {
    case 4:
        switch (version.dwMinorVersion) {
        case 0:
            // Version 4.0 is both Windows 95 and NT 4.0; only the platform id tells them apart.
            return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 0 : 3;
        case 10:
            return 1;
        case 90:
            return 2;
        default:
            return -1;
        }
    case 5:
        switch (version.dwMinorVersion) {
        case 0:
            return 4;
        case 1:
            return 5;
        default:
            return 6;
        }
    case 6:
        // For 6.x, a workstation at minor 0 is code 7 and at any other minor code 8, while a
        // server is 9 whatever its minor version.
        if (version.wProductType == VER_NT_WORKSTATION)
            return version.dwMinorVersion == 0 ? 7 : 8;
        return 9;
    default:
        return version.dwMajorVersion > 6 ? 10 : -1;
    }
}

bool GetWindowsVersion(int& code)
{
    code = -1;
    OSVERSIONINFOEXA version;
    if (!QueryVersion(version))
        return false;
    code = WindowsVersionCode(version);
    return true;
}

bool IsVistaOrLater()
{
    OSVERSIONINFOEXA version;
    return QueryVersion(version) && version.dwMajorVersion > 5;
}
