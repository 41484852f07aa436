// The 16-character machine identifier that names this computer to the sheet server: twelve
// hexadecimal digits from a network adapter's address (or the system volume's serial number),
// the three-character product identifier kept in markid.ini, and one counter character.
#pragma once

#include <string>

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

class CMachineId {
public:
    using AdaptersInfoFunction = ULONG(WINAPI*)(PIP_ADAPTER_INFO adapters, PULONG size);
    using VolumeInformationFunction = BOOL(WINAPI*)(LPCSTR root, LPSTR name, DWORD nameSize, LPDWORD serial,
                                                    LPDWORD maxComponent, LPDWORD flags, LPSTR fileSystem,
                                                    DWORD fileSystemSize);

    // Where the identifier's parts come from; the system's by default.
    struct Sources {
        AdaptersInfoFunction getAdaptersInfo;
        VolumeInformationFunction getVolumeInformation;
        std::string productIdFile;
    };
    static Sources SystemSources();

    CMachineId();
    explicit CMachineId(const Sources& sources);
    CMachineId(const CMachineId&) = delete;
    CMachineId& operator=(const CMachineId&) = delete;

    const std::string& GetId() const { return m_id; }

    // The process-wide object, made on first use; DestroyInstance deletes it.
    static CMachineId* GetInstance();
    static void DestroyInstance();

private:
    void Compute(const Sources& sources);
    char NextCounterCharacter();

    int m_counter = 0;
    std::string m_id;
};

// The process's machine identifier, computed once.
std::string GetMachineId();

// The product identifier from "spparams"/"productid" of markid.ini in the all-users application-data
// folder; a missing value or "VKT" is replaced by a new random value, written once.
std::string GetProductId();
std::string GetProductId(const std::string& profilePath);

// Seeds the random generator with the current time and returns the sum of two draws.
int RandomSum();
