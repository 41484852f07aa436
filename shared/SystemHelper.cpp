/*
 * Answers questions about the machine and its drives: processor count, free space for the caller,
 * whether a drive sits on a USB bus, and the signed difference of two tick counts. IsUsbDrive
 * opens the drive as a device and asks the storage driver for its descriptor.
 */
#include "SystemHelper.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>

#include "ScopedHandles.h"

int GetProcessorCount()
{
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    // A count of 0 is reported as 1, so callers never divide by zero.
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

unsigned long long GetFreeDiskSpace(const std::string& folder)
{
    ULARGE_INTEGER freeToCaller = {};
    // Only the space open to the caller, after any quota, is returned; a failure gives 0, the same
    // as a full disk.
    if (!GetDiskFreeSpaceExA(folder.c_str(), &freeToCaller, nullptr, nullptr))
        return 0;
    return freeToCaller.QuadPart;
}

bool IsUsbDrive(const std::string& drive)
{
    // A drive such as "E:" becomes the device path "\\.\E:".
    std::string devicePath = "\\\\.\\" + drive;
    ombi::ScopedFileHandle device(CreateFileA(devicePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device.IsValid())
        return false;

    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    // The descriptor is followed by the device's identification strings.
    union {
        STORAGE_DEVICE_DESCRIPTOR descriptor;
        BYTE bytes[1024];
    } answer = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &answer, sizeof(answer),
                         &returned, nullptr))
        return false;
    // The answer must reach past BusType before that field is read.
    if (returned < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(answer.descriptor.BusType))
        return false;
    return answer.descriptor.BusType == BusTypeUsb;
}

long long TickDifference(unsigned long first, unsigned long second)
{
    // Widened before subtracting, so a smaller second value gives a negative result: first 100 and
    // second 40 give -60.
    return static_cast<long long>(second) - static_cast<long long>(first);
}
