/*
 * Builds the machine identifier from three parts read through a Sources table, so other functions
 * can stand in for the system ones. Compute takes six bytes from the first adapter whose
 * description names none of the excluded words, else from the volume serial of c:\, else six 0xFF
 * bytes. It renders them as twelve hexadecimal digits, then adds the product identifier read from
 * the profile file and one counter character. GetProductId draws and stores a random product
 * identifier when the file holds none or holds the default.
 */
#include "MachineId.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "PathHelper.h"

namespace {

const char kDefaultProductId[] = "VKT";
const char kProfileSection[] = "spparams";
const char kProfileKey[] = "productid";
const ULONG kAdapterBufferSize = 7776;
const int kMaxAdapters = 11;
const char* const kExcludedAdapterWords[] = {"PPP", "VMare", "Virtual", "SLIP", "P.P.P"};

CMachineId* g_instance = nullptr;

bool IsExcludedAdapter(const IP_ADAPTER_INFO& adapter)
{
    // One byte longer than Description and zero-filled, so strstr finds a terminator even when the
    // name fills the whole field.
    char description[sizeof(adapter.Description) + 1] = {};
    memcpy(description, adapter.Description, sizeof(adapter.Description));
    for (const char* word : kExcludedAdapterWords) {
        if (strstr(description, word))
            return true;
    }
    return false;
}

bool ReadAdapterBytes(CMachineId::AdaptersInfoFunction getAdaptersInfo, unsigned char bytes[6])
{
    if (!getAdaptersInfo)
        return false;
    // Pointer-aligned storage: the list's entries are read in place.
    std::vector<ULONG_PTR> buffer((kAdapterBufferSize + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR));
    ULONG size = kAdapterBufferSize;
    auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (getAdaptersInfo(adapter, &size) != ERROR_SUCCESS)
        return false;
    // Only the first kMaxAdapters entries are looked at; the first one not excluded wins.
    for (int index = 0; adapter && index < kMaxAdapters; ++index, adapter = adapter->Next) {
        if (IsExcludedAdapter(*adapter))
            continue;
        // The address bytes are taken in reverse order: Address[5] first, Address[0] last.
        for (int i = 0; i < 6; ++i)
            bytes[i] = adapter->Address[5 - i];
        return true;
    }
    return false;
}

bool ReadVolumeBytes(CMachineId::VolumeInformationFunction getVolumeInformation, unsigned char bytes[6])
{
    if (!getVolumeInformation)
        return false;
    DWORD serial = 0;
    if (!getVolumeInformation("c:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return false;
    // The serial goes low byte first: 0x1234ABCD gives CD AB 34 12, then the two fixed bytes,
    // shown as "CDAB34122040".
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(serial >> (8 * i));
    bytes[4] = 0x20;
    bytes[5] = 0x40;
    return true;
}

std::string ToHex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Upper-case digits, high nibble first: 0xAB becomes "AB".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Three base-36 digits, least significant first.
std::string DrawProductId()
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The value stays below 46655, so three digits cover it; 1000 gives 28, 27, 0, that is "SR0".
    int value = RandomSum() % 46655;
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += digits[value % 36];
        value /= 36;
    }
    return text;
}

}  // namespace

CMachineId::Sources CMachineId::SystemSources()
{
    return Sources{&GetAdaptersInfo, &GetVolumeInformationA, GetCommonAppDataDir() + "\\markid.ini"};
}

CMachineId::CMachineId() { Compute(SystemSources()); }

CMachineId::CMachineId(const Sources& sources) { Compute(sources); }

void CMachineId::Compute(const Sources& sources)
{
    unsigned char bytes[6];
    // The volume is tried only when no adapter gave bytes; the fill with 0xFF is used only when
    // both fail.
    if (!ReadAdapterBytes(sources.getAdaptersInfo, bytes) && !ReadVolumeBytes(sources.getVolumeInformation, bytes))
        memset(bytes, 0xFF, sizeof(bytes));

    m_id = ToHex(bytes, sizeof(bytes));
    m_id += GetProductId(sources.productIdFile);
    m_id += NextCounterCharacter();
    // Twelve digits, a three-character product identifier and one counter character make sixteen;
    // a stored product identifier of any other length turns the whole identifier into sixteen '0'.
    if (m_id.size() != 16)
        m_id.assign(16, '0');
}

char CMachineId::NextCounterCharacter()
{
    // With m_counter at 0 it becomes 12, which has four significant bits, so the character is '5'.
    if (m_counter == 0)
        m_counter = 12;
    int bits = 0;
    for (unsigned value = static_cast<unsigned>(m_counter); value; value >>= 1)
        ++bits;
    m_counter = 0;
    if (bits < 6)
        return static_cast<char>('0' + bits + 1);
    // Six or seven bits give '8' or '9'; eight or more continue past '9', so eight gives 'A'.
    if (bits < 8)
        return static_cast<char>('2' + bits);
    return static_cast<char>('9' + bits);
}

CMachineId* CMachineId::GetInstance()
{
    // Made on the first call; after DestroyInstance the next call computes a new object.
    if (!g_instance)
        g_instance = new CMachineId();
    return g_instance;
}

void CMachineId::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

std::string GetMachineId() { return CMachineId::GetInstance()->GetId(); }

std::string GetProductId() { return GetProductId(GetCommonAppDataDir() + "\\markid.ini"); }

std::string GetProductId(const std::string& profilePath)
{
    std::string result = kDefaultProductId;
    std::vector<char> value(2048, '\0');
    // The default is returned when the key is missing, so a missing value and a stored "VKT" both
    // lead to a draw below.
    const DWORD length = GetPrivateProfileStringA(kProfileSection, kProfileKey, kDefaultProductId, value.data(),
                                                  static_cast<DWORD>(value.size()), profilePath.c_str());
    // Length 0 means a key present with an empty value; "VKT" is then returned and nothing is
    // drawn or written.
    if (length == 0)
        return result;
    const std::string stored(value.data(), length);
    if (stored != kDefaultProductId)
        return stored;

    std::string drawn;
    do {
        drawn = DrawProductId();
    } while (drawn == kDefaultProductId);
    // When the write fails the caller gets "VKT", and the next call draws again.
    if (WritePrivateProfileStringA(kProfileSection, kProfileKey, drawn.c_str(), profilePath.c_str()))
        result = drawn;
    return result;
}

int RandomSum()
{
    // The generator is seeded again on every call.
    srand(static_cast<unsigned>(time(nullptr)));
    return rand() + rand();
}
