/*
 * Tests the access-list helpers in FolderAccess.h. BuildUsersFullAccessDescriptor turns an
 * existing descriptor into one with a single inheritable full-access entry for Users. Another test
 * checks that such an entry lands on a real folder made by CreateDirectoryRecursive with its grant
 * flag. A third checks the null-access-list attributes from MakeNullDaclSecurityAttributes.
 * MakeDescriptor builds descriptors from Entry lists and ReadDescriptor reads them back, so
 * expectations compare type, flags, mask and SID bytes in list order. The real-folder check skips
 * where the file system does not keep lists as written.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileHelper.h"
#include "FolderAccess.h"
#include "TestFolder.h"

namespace {

// One access entry, with the SID held as its exact bytes so entries compare by value.
struct Entry {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::vector<BYTE> sid;
};

// Control bits plus entries in list order; a default object stands for a descriptor without a
// list.
struct Security {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    std::vector<Entry> entries;
};

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    // Built in a buffer of the largest SID size and then shrunk, so SIDs of the same account
    // compare equal byte for byte.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

Security ReadDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    Security result;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &result.control, &revision);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // Having no list and having a null list both yield zero entries, the same as an empty list.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || !acl)
        return result;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* raw = nullptr;
        GetAce(acl, i, &raw);
        // Denied entries share the allowed entry's layout of header, mask and SID, so one cast
        // reads both kinds.
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        BYTE* sid = reinterpret_cast<BYTE*>(&ace->SidStart);
        result.entries.push_back(
            {ace->Header.AceType, ace->Header.AceFlags, ace->Mask, std::vector<BYTE>(sid, sid + GetLengthSid(sid))});
    }
    return result;
}

Security ReadFolderSecurity(const std::wstring& folder)
{
    DWORD size = 0;
    // The first call only reports the size needed; a size still 0 afterwards means that call
    // failed outright.
    GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    if (size == 0 || !GetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) {
        ADD_FAILURE() << "cannot read the access list, error " << GetLastError();
        return Security();
    }
    return ReadDescriptor(descriptor.data());
}

// An absolute descriptor of the given entries and control bits; its access list lives in aclBlock.
bool MakeDescriptor(const std::vector<Entry>& entries, SECURITY_DESCRIPTOR_CONTROL control,
                    std::vector<BYTE>& aclBlock, SECURITY_DESCRIPTOR& descriptor)
{
    // A fixed 1024-byte list. Adding fails, and false is returned, once the entries no longer fit.
    // Entries go in the vector's order.
    aclBlock.assign(1024, 0);
    auto* acl = reinterpret_cast<ACL*>(aclBlock.data());
    InitializeAcl(acl, static_cast<DWORD>(aclBlock.size()), ACL_REVISION);
    for (const Entry& e : entries) {
        PSID sid = const_cast<BYTE*>(e.sid.data());
        BOOL ok = e.type == ACCESS_ALLOWED_ACE_TYPE ? AddAccessAllowedAceEx(acl, ACL_REVISION, e.flags, e.mask, sid)
                                                    : AddAccessDeniedAceEx(acl, ACL_REVISION, e.flags, e.mask, sid);
        if (!ok)
            return false;
    }
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // The descriptor is absolute and points into aclBlock, so aclBlock must outlive every use of
    // the descriptor.
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    if (control)
        SetSecurityDescriptorControl(&descriptor, control, control);
    return true;
}

// Whether this file system keeps an access list as written (Wine without extended attributes
// makes one up from the file mode instead).
bool KeepsAccessLists(const std::wstring& folder)
{
    // Writes a single Guests read entry. Reading back exactly that one SID shows the list was
    // stored unchanged. This overwrites the folder's own list, so only a throwaway folder is
    // probed.
    const std::vector<Entry> probe = {
        {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_GENERIC_READ, WellKnownSid(WinBuiltinGuestsSid)}};
    std::vector<BYTE> aclBlock;
    SECURITY_DESCRIPTOR descriptor;
    if (!MakeDescriptor(probe, 0, aclBlock, descriptor)
        || !SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, &descriptor))
        return false;
    Security stored = ReadFolderSecurity(folder);
    return stored.entries.size() == 1 && stored.entries[0].sid == probe[0].sid;
}

bool IsFullAccess(ACCESS_MASK mask)
{
    // The system may store the generic right mapped to the file rights.
    return mask == GENERIC_ALL || (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
}

}  // namespace

TEST(GrantUsersFullAccess, PutsOneInheritableUsersEntryBetweenExplicitAndInheritedEntries)
{
    const std::vector<BYTE> users = WellKnownSid(WinBuiltinUsersSid);
    // The expected grant: Users allowed all access, inherited by files and subfolders.
    const Entry granted = {ACCESS_ALLOWED_ACE_TYPE, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, users};
    const Entry adminsAll = {ACCESS_ALLOWED_ACE_TYPE, 0, FILE_ALL_ACCESS, WellKnownSid(WinBuiltinAdministratorsSid)};
    const Entry usersDenied = {ACCESS_DENIED_ACE_TYPE, 0, FILE_WRITE_DATA, users};
    const Entry usersOld = {ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, FILE_GENERIC_READ, users};
    const Entry systemRead = {ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, FILE_GENERIC_READ,
                              WellKnownSid(WinLocalSystemSid)};
    const Entry everyoneInherited = {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, FILE_GENERIC_READ,
                                     WellKnownSid(WinWorldSid)};
    const Entry usersInherited = {ACCESS_ALLOWED_ACE_TYPE, INHERITED_ACE, FILE_GENERIC_READ, users};

    struct {
        const char* label;
        bool hasDacl;
        std::vector<Entry> before;
        SECURITY_DESCRIPTOR_CONTROL control;
        std::vector<Entry> after;
        SECURITY_DESCRIPTOR_CONTROL expectedControl;
    } const cases[] = {
        {"no access list", false, {}, 0, {granted}, 0},
        {"empty access list", true, {}, 0, {granted}, 0},
        {"explicit, old Users and inherited entries",
         true,
         {adminsAll, usersDenied, systemRead, usersOld, everyoneInherited, usersInherited},
         SE_DACL_PROTECTED,
         {adminsAll, systemRead, granted, everyoneInherited, usersInherited},
         SE_DACL_PROTECTED},
        {"an earlier grant is replaced", true, {granted, everyoneInherited}, 0, {granted, everyoneInherited}, 0},
        {"automatically inherited list",
         true,
         {everyoneInherited},
         SE_DACL_AUTO_INHERITED,
         {granted, everyoneInherited},
         SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<BYTE> oldAcl;
        SECURITY_DESCRIPTOR oldDescriptor;
        ASSERT_TRUE(MakeDescriptor(c.before, c.control, oldAcl, oldDescriptor));
        // Replaces the list just built with none at all, so the descriptor has no access list.
        if (!c.hasDacl)
            SetSecurityDescriptorDacl(&oldDescriptor, FALSE, nullptr, FALSE);

        std::vector<unsigned char> newAcl;
        SECURITY_DESCRIPTOR newDescriptor;
        // newAcl holds the list that newDescriptor points into, so it must stay alive while the
        // result is read.
        ASSERT_TRUE(BuildUsersFullAccessDescriptor(&oldDescriptor, const_cast<BYTE*>(users.data()), newAcl,
                                                   newDescriptor));

        Security built = ReadDescriptor(&newDescriptor);
        ASSERT_EQ(c.after.size(), built.entries.size());
        for (size_t i = 0; i < c.after.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.after[i].type, built.entries[i].type);
            EXPECT_EQ(c.after[i].flags, built.entries[i].flags);
            EXPECT_EQ(c.after[i].mask, built.entries[i].mask);
            EXPECT_EQ(c.after[i].sid, built.entries[i].sid);
        }
        // Only the inheritance bits are compared, because bits such as SE_DACL_PRESENT depend on
        // how the descriptor was assembled. An automatically inherited list must gain
        // SE_DACL_AUTO_INHERIT_REQ.
        const SECURITY_DESCRIPTOR_CONTROL inheritanceBits =
            SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED;
        EXPECT_EQ(c.expectedControl, built.control & inheritanceBits);
    }
}

TEST(GrantUsersFullAccess, StoresTheEntryOnARealFolder)
{
    TestFolder root;
    EXPECT_FALSE(GrantUsersFullAccess(root.Ansi(L"missing")));

    // The label client's form opens the final folder of a path with a final backslash.
    ASSERT_TRUE(CreateDirectoryRecursive(root.Ansi(L"labels\\download\\"), true));
    ASSERT_TRUE(IsFolder(root.Wide(L"labels\\download")));

    MakeFolder(root.Wide(L"probe"));
    // The probe runs after the folder checks, so creation is still tested where access lists are
    // not kept.
    if (!KeepsAccessLists(root.Wide(L"probe")))
        GTEST_SKIP() << "this file system does not keep access lists as written";
    const std::vector<BYTE> users = WellKnownSid(WinBuiltinUsersSid);
    int grants = 0;
    // Exactly one Users full-access entry with both inherit flags must be present on the folder
    // made with the grant flag, not zero and not a duplicate.
    for (const Entry& e : ReadFolderSecurity(root.Wide(L"labels\\download")).entries) {
        if (e.sid == users && e.type == ACCESS_ALLOWED_ACE_TYPE && IsFullAccess(e.mask)
            && e.flags == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
            ++grants;
    }
    EXPECT_EQ(1, grants);
}

TEST(MakeNullDaclSecurityAttributes, PointsToADescriptorWithANullAccessList)
{
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
    ASSERT_TRUE(MakeNullDaclSecurityAttributes(descriptor, attributes));
    EXPECT_EQ(sizeof(SECURITY_ATTRIBUTES), attributes.nLength);
    EXPECT_EQ(&descriptor, attributes.lpSecurityDescriptor);
    EXPECT_FALSE(attributes.bInheritHandle);

    BOOL present = FALSE;
    // Non-null starting values prove that the call itself reports a present but null list, which
    // Windows treats as granting every access.
    BOOL defaulted = TRUE;
    PACL acl = reinterpret_cast<PACL>(1);
    ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &present, &acl, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_EQ(nullptr, acl);
}
