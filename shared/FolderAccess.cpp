/*
 * Builds and applies security descriptors for folders. GrantUsersFullAccess looks up the local
 * Users SID and reads the folder's DACL, then hands both to BuildUsersFullAccessDescriptor. That
 * function writes a new ACL into caller-owned storage: the explicit entries, then one full-access
 * allow entry for Users, then the inherited entries, and it copies over the old descriptor's
 * inheritance bits. The new descriptor points into aclStorage, so that vector must outlive any use
 * of the descriptor. MakeNullDaclSecurityAttributes fills attributes whose descriptor carries a
 * null DACL.
 */
#include "FolderAccess.h"

#include "ScopedHandles.h"

namespace {

using ombi::ScopedHeapBlock;
using ombi::ScopedLibrary;

using AddAccessAllowedAceExFunction = BOOL(WINAPI*)(PACL, DWORD, DWORD, DWORD, PSID);
using SetSecurityDescriptorControlFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL,
                                                           SECURITY_DESCRIPTOR_CONTROL);

// The SID an entry applies to; nullptr for entry types that name none this code understands.
PSID AceSid(ACE_HEADER* header)
{
    // Plain allow, deny, audit and alarm entries share one layout, so the allow-entry cast reaches
    // SidStart for all four.
    switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case SYSTEM_AUDIT_ACE_TYPE:
    case SYSTEM_ALARM_ACE_TYPE:
        return &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
    case SYSTEM_ALARM_OBJECT_ACE_TYPE: {
        auto* objectAce = reinterpret_cast<ACCESS_ALLOWED_OBJECT_ACE*>(header);
        // The two GUIDs are there only when their flags say so; the SID follows them.
        BYTE* sid = reinterpret_cast<BYTE*>(&objectAce->ObjectType);
        // E.g. with both flags set the SID starts 32 bytes past ObjectType; with neither, it
        // starts at ObjectType itself.
        if (objectAce->Flags & ACE_OBJECT_TYPE_PRESENT)
            sid += sizeof(GUID);
        if (objectAce->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT)
            sid += sizeof(GUID);
        return sid;
    }
    default:
        return nullptr;
    }
}

bool CopyAce(PACL target, void* ace)
{
    auto* header = static_cast<ACE_HEADER*>(ace);
    // MAXDWORD appends at the end of the target ACL, so the copies keep the order in which they
    // are made.
    return AddAce(target, ACL_REVISION, MAXDWORD, ace, header->AceSize) != FALSE;
}

// Reads the old descriptor's inheritance bits and puts them on the new one. Without the export the
// new descriptor keeps its default bits; an unreadable old descriptor is a failure.
bool CopyInheritanceControl(PSECURITY_DESCRIPTOR oldDescriptor, PSECURITY_DESCRIPTOR newDescriptor,
                            const ScopedLibrary& advapi)
{
    auto setControl = advapi.Find<SetSecurityDescriptorControlFunction>("SetSecurityDescriptorControl");
    if (!setControl)
        return true;

    SECURITY_DESCRIPTOR_CONTROL oldControl = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(oldDescriptor, &oldControl, &revision))
        return false;

    SECURITY_DESCRIPTOR_CONTROL bits = 0;
    // Only the auto-inherit and protected bits pass over; setControl gets them as both mask and
    // value, so no other control bit changes.
    if (oldControl & SE_DACL_AUTO_INHERITED)
        bits |= SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED;
    if (oldControl & SE_DACL_PROTECTED)
        bits |= SE_DACL_PROTECTED;
    if (bits)
        setControl(newDescriptor, bits, bits);
    return true;
}

}  // namespace

bool BuildUsersFullAccessDescriptor(PSECURITY_DESCRIPTOR currentDescriptor, PSID usersSid,
                                    std::vector<unsigned char>& aclStorage, SECURITY_DESCRIPTOR& newDescriptor)
{
    if (!InitializeSecurityDescriptor(&newDescriptor, SECURITY_DESCRIPTOR_REVISION))
        return false;

    BOOL daclPresent = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL oldAcl = nullptr;
    if (!GetSecurityDescriptorDacl(currentDescriptor, &daclPresent, &oldAcl, &daclDefaulted))
        return false;
    // An absent or null DACL is treated as empty: oldSize keeps AceCount 0 and AclBytesInUse
    // sizeof(ACL), and the new size builds on those.
    if (!daclPresent)
        oldAcl = nullptr;
    ACL_SIZE_INFORMATION oldSize = {0, sizeof(ACL), 0};
    if (oldAcl && !GetAclInformation(oldAcl, &oldSize, sizeof(oldSize), AclSizeInformation))
        return false;

    // Room for the old entries and one allow entry (header, mask and SID).
    DWORD newAclSize = oldSize.AclBytesInUse + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + GetLengthSid(usersSid);
    // E.g. a 200-byte old ACL plus 4 + 4 + a 16-byte Users SID gives 224 bytes; the vector owns
    // the memory the new descriptor will point to.
    aclStorage.assign(newAclSize, 0);
    auto* newAcl = reinterpret_cast<ACL*>(aclStorage.data());
    if (!InitializeAcl(newAcl, newAclSize, ACL_REVISION))
        return false;

    // Explicit entries keep their place ahead of the new one, except older ones for "Users".
    DWORD index = 0;
    // The loop stops at the first inherited entry and leaves index on it, so the second loop
    // resumes from there.
    for (; index < oldSize.AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(oldAcl, index, &ace))
            return false;
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceFlags & INHERITED_ACE)
            break;
        PSID sid = AceSid(header);
        if (sid && EqualSid(sid, usersSid))
            continue;
        if (!CopyAce(newAcl, ace))
            return false;
    }

    // AddAccessAllowedAceEx is found at run time; without it the fallback entry carries no
    // inheritance flags, so child files and folders do not receive it.
    ScopedLibrary advapi("advapi32.dll");
    auto addAllowedEx = advapi.Find<AddAccessAllowedAceExFunction>("AddAccessAllowedAceEx");
    BOOL added = addAllowedEx
        ? addAllowedEx(newAcl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, GENERIC_ALL, usersSid)
        : AddAccessAllowedAce(newAcl, ACL_REVISION, GENERIC_ALL, usersSid);
    if (!added)
        return false;

    // Inherited entries follow unchanged.
    for (; index < oldSize.AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(oldAcl, index, &ace) || !CopyAce(newAcl, ace))
            return false;
    }

    // The descriptor is absolute and refers into aclStorage, which the caller keeps alive until
    // the descriptor is applied.
    if (!SetSecurityDescriptorDacl(&newDescriptor, TRUE, newAcl, FALSE))
        return false;
    return CopyInheritanceControl(currentDescriptor, &newDescriptor, advapi);
}

bool GrantUsersFullAccess(const std::string& folder)
{
    // The local "Users" group.
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use = SidTypeUnknown;
    // This first call only sizes the buffers; it is expected to fail, and its outcome is judged by
    // sidSize.
    LookupAccountNameA(nullptr, "Users", nullptr, &sidSize, nullptr, &domainSize, &use);
    if (sidSize == 0)
        return false;
    ScopedHeapBlock usersSid(sidSize);
    // One spare byte beyond the reported domain size.
    ScopedHeapBlock domain(domainSize + 1);
    if (!usersSid.IsValid() || !domain.IsValid())
        return false;
    if (!LookupAccountNameA(nullptr, "Users", usersSid.Get(), &sidSize, domain.As<char>(), &domainSize, &use))
        return false;

    // The folder's current descriptor.
    DWORD descriptorSize = 0;
    // Same sizing pattern: a zero size means the folder's security could not be read.
    GetFileSecurityA(folder.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &descriptorSize);
    if (descriptorSize == 0)
        return false;
    ScopedHeapBlock currentDescriptor(descriptorSize);
    if (!currentDescriptor.IsValid())
        return false;
    if (!GetFileSecurityA(folder.c_str(), DACL_SECURITY_INFORMATION, currentDescriptor.Get(), descriptorSize,
                          &descriptorSize))
        return false;

    std::vector<unsigned char> aclStorage;
    SECURITY_DESCRIPTOR newDescriptor;
    if (!BuildUsersFullAccessDescriptor(currentDescriptor.Get(), usersSid.Get(), aclStorage, newDescriptor))
        return false;
    // Only the DACL is written; owner, group and SACL stay as they were.
    return SetFileSecurityA(folder.c_str(), DACL_SECURITY_INFORMATION, &newDescriptor) != FALSE;
}

bool MakeNullDaclSecurityAttributes(SECURITY_DESCRIPTOR& descriptor, SECURITY_ATTRIBUTES& attributes)
{
    static_assert(sizeof(void*) != 4 || sizeof(SECURITY_ATTRIBUTES) == 12,
                  "the 32-bit security attributes record is 12 bytes long");
    // A DACL that is present but null grants everyone full access to an object created with these
    // attributes; the descriptor must outlive the attributes that point to it.
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
        return false;
    if (!SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE))
        return false;
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    return true;
}
