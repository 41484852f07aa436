// The machine identifier computed from injected adapter lists, volume serials and markid.ini files.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "MachineId.h"

namespace {

// One adapter as the fake list reports it: its description and a six-byte address.
struct FakeAdapter {
    const char* description;
    unsigned char address[6];
};

// What the fake system functions hand out for one test.
std::vector<FakeAdapter> g_adapters;
// Makes the fake adapter call report a too-small buffer on every call, whatever buffer size it is
// given.
bool g_adapterCallFails = false;
bool g_volumeAvailable = false;
DWORD g_volumeSerial = 0;
std::string g_volumeRoot;

// Stands in for GetAdaptersInfo. It fills the caller's buffer as a linked list of entries, one per
// g_adapters element.
ULONG WINAPI FakeGetAdaptersInfo(PIP_ADAPTER_INFO adapters, PULONG size)
{
    if (g_adapterCallFails)
        return ERROR_BUFFER_OVERFLOW;
    // Each adapter needs one IP_ADAPTER_INFO. A buffer smaller than that total gets
    // ERROR_BUFFER_OVERFLOW; for example, two adapters need twice sizeof(IP_ADAPTER_INFO).
    if (g_adapters.size() * sizeof(IP_ADAPTER_INFO) > *size)
        return ERROR_BUFFER_OVERFLOW;
    // The empty check comes after the size check, so an empty list with any buffer reports
    // ERROR_NO_DATA.
    if (g_adapters.empty())
        return ERROR_NO_DATA;
    for (size_t i = 0; i < g_adapters.size(); ++i) {
        IP_ADAPTER_INFO& entry = adapters[i];
        memset(&entry, 0, sizeof(entry));
        // The copy stops one byte short, so the zeroed entry keeps its terminator even if the
        // description is too long.
        strncpy(entry.Description, g_adapters[i].description, sizeof(entry.Description) - 1);
        entry.AddressLength = 6;
        memcpy(entry.Address, g_adapters[i].address, 6);
        // The last entry's Next is null, ending the walk.
        entry.Next = i + 1 < g_adapters.size() ? &adapters[i + 1] : nullptr;
    }
    return ERROR_SUCCESS;
}

// Stands in for GetVolumeInformation. It records which root was asked for and gives g_volumeSerial
// only when the volume is marked available.
BOOL WINAPI FakeGetVolumeInformation(LPCSTR root, LPSTR, DWORD, LPDWORD serial, LPDWORD, LPDWORD, LPSTR, DWORD)
{
    g_volumeRoot = root ? root : "";
    if (!g_volumeAvailable)
        return FALSE;
    *serial = g_volumeSerial;
    return TRUE;
}

std::string ReadProductId(const std::string& path)
{
    char value[64] = {};
    GetPrivateProfileStringA("spparams", "productid", "<none>", value, sizeof(value), path.c_str());
    return value;
}

std::string ReadFileBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char block[512];
    DWORD read = 0;
    while (ReadFile(file, block, sizeof(block), &read, nullptr) && read)
        bytes.append(block, read);
    CloseHandle(file);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // CREATE_ALWAYS replaces any earlier contents, so each call leaves exactly the given bytes.
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

class MachineIdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes read these globals, so every test starts with no adapters, no volume and no
        // recorded root.
        g_adapters.clear();
        g_adapterCallFails = false;
        g_volumeAvailable = false;
        g_volumeSerial = 0;
        g_volumeRoot.clear();

        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The process id in the file name keeps test processes running at the same time from
        // sharing one markid file.
        m_profile = std::string(temp) + "ombi_markid_" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(m_profile.c_str());
        // Q7X is the product id that most expected identifiers end with, just before their final
        // "5".
        WriteFileBytes(m_profile, "[spparams]\r\nproductid=Q7X\r\n");
    }
    void TearDown() override { DeleteFileA(m_profile.c_str()); }

    std::string ComputeId()
    {
        // The fakes and the profile path are injected through Sources, so no real adapter, volume
        // or markid.ini is read.
        CMachineId id(CMachineId::Sources{&FakeGetAdaptersInfo, &FakeGetVolumeInformation, m_profile});
        return id.GetId();
    }

    std::string m_profile;
};

TEST_F(MachineIdTest, ByteSourcesInOrderOfPreference)
{
    const struct {
        const char* name;
        std::vector<FakeAdapter> adapters;
        bool adapterCallFails;
        bool volumeAvailable;
        const char* expected;
    } cases[] = {
        {"ordinary adapter, address reversed", {{"Realtek PCIe GbE", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}}, false,
         true, "5E4D3C2B1A00Q7X5"},
        {"excluded adapters skipped",
         {{"WAN Miniport (PPP)", {1, 1, 1, 1, 1, 1}},
          {"VirtualBox Host-Only", {2, 2, 2, 2, 2, 2}},
          {"Intel Ethernet", {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}}},
         false, true, "F5E4D3C2B1A0Q7X5"},
        {"dial-up and virtual only: volume serial",
         {{"SLIP link", {1, 1, 1, 1, 1, 1}}, {"VMare Network Adapter", {2, 2, 2, 2, 2, 2}}}, false, true,
         "CDAB34122040Q7X5"},
        {"excluded words are matched case-sensitively", {{"virtual-looking nic", {1, 2, 3, 4, 5, 6}}}, false, true,
         "060504030201Q7X5"},
        {"adapter list unreadable: volume serial", {}, true, true, "CDAB34122040Q7X5"},
        {"neither source", {{"P.P.P dial", {1, 1, 1, 1, 1, 1}}}, false, false, "FFFFFFFFFFFFQ7X5"},
    };
    // With serial 0x1234ABCD, the volume-based part is CDAB34122040.
    g_volumeSerial = 0x1234ABCD;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_adapters = c.adapters;
        g_adapterCallFails = c.adapterCallFails;
        g_volumeAvailable = c.volumeAvailable;
        EXPECT_EQ(c.expected, ComputeId());
    }
    // Every case that reached the volume asked for the root "c:\".
    EXPECT_EQ("c:\\", g_volumeRoot);
}

TEST_F(MachineIdTest, OnlyTheFirstElevenAdaptersAreExamined)
{
    // Eleven excluded adapters fill the entries examined. The twelfth is a usable Intel adapter,
    // yet it is never reached, so the result falls back to twelve F characters.
    for (int i = 0; i < 11; ++i)
        g_adapters.push_back({"Virtual Ethernet", {1, 1, 1, 1, 1, 1}});
    g_adapters.push_back({"Intel Ethernet", {1, 2, 3, 4, 5, 6}});
    EXPECT_EQ("FFFFFFFFFFFFQ7X5", ComputeId());
}

TEST_F(MachineIdTest, MissingProfileIsWrittenOnceAndReadBack)
{
    // Without a profile, a product id is chosen and written. It is three characters from 0-9 and
    // A-Z, and never VKT.
    DeleteFileA(m_profile.c_str());
    g_adapters = {{"Intel Ethernet", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};

    const std::string first = ComputeId();
    ASSERT_EQ(16u, first.size());
    const std::string written = ReadProductId(m_profile);
    ASSERT_EQ(3u, written.size());
    EXPECT_NE("VKT", written);
    for (char c : written)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << written;
    EXPECT_EQ("5E4D3C2B1A00" + written + "5", first);

    // A second computation returns the same id and leaves the file byte-for-byte unchanged, so the
    // product id is written only once.
    const std::string fileAfterFirst = ReadFileBytes(m_profile);
    EXPECT_EQ(first, ComputeId());
    EXPECT_EQ(fileAfterFirst, ReadFileBytes(m_profile));
}

TEST_F(MachineIdTest, UnchosenValueIsReplaced)
{
    // VKT counts as unchosen. GetProductId replaces it with a new three-character value and writes
    // that value back to the profile.
    WriteFileBytes(m_profile, "[spparams]\r\nproductid=VKT\r\n");
    const std::string productId = GetProductId(m_profile);
    EXPECT_EQ(3u, productId.size());
    EXPECT_NE("VKT", productId);
    EXPECT_EQ(productId, ReadProductId(m_profile));
}

TEST_F(MachineIdTest, ProductIdOfAnotherLengthGivesSixteenZeros)
{
    WriteFileBytes(m_profile, "[spparams]\r\nproductid=AB12\r\n");
    g_adapters = {{"Intel Ethernet", {1, 2, 3, 4, 5, 6}}};
    // A product id whose length is not three makes the whole identifier sixteen zeros, ignoring
    // the adapter.
    EXPECT_EQ("0000000000000000", ComputeId());
}

TEST_F(MachineIdTest, EmptyValueKeepsDefaultAndLeavesFileUnchanged)
{
    const std::string contents = "[spparams]\r\nproductid=\r\n";
    WriteFileBytes(m_profile, contents);
    g_adapters = {{"Intel Ethernet", {1, 2, 3, 4, 5, 6}}};
    // An empty value is not replaced: VKT is used in the id, and the file keeps its exact
    // contents.
    EXPECT_EQ("060504030201VKT5", ComputeId());
    EXPECT_EQ(contents, ReadFileBytes(m_profile));
}

TEST(MachineIdSystem, ProcessIdentifierIsStableAndWellFormed)
{
    // The identifier from the real system sources is sixteen characters from 0-9 and A-Z, and two
    // calls return the same text.
    const std::string id = GetMachineId();
    ASSERT_EQ(16u, id.size());
    for (char c : id)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << id;
    EXPECT_EQ(id, GetMachineId());
}

}  // namespace
