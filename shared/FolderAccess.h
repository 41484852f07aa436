// Access lists of folders and kernel objects.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Adds to the folder's access list an allow entry that gives the local "Users" group full access,
// inherited by files and sub-folders. Older entries for that group are replaced; inherited entries
// stay after the explicit ones. True when the new list was stored; the folder is left unchanged
// otherwise.
bool GrantUsersFullAccess(const std::string& folder);

// The descriptor that GrantUsersFullAccess stores, made from the folder's current one: explicit
// entries (none for usersSid), the new allow entry, then the inherited entries; the current
// descriptor's inheritance and protection bits are carried over. The new descriptor's access list
// lives in aclStorage.
bool BuildUsersFullAccessDescriptor(PSECURITY_DESCRIPTOR currentDescriptor, PSID usersSid,
                                    std::vector<unsigned char>& aclStorage, SECURITY_DESCRIPTOR& newDescriptor);

// Fills a security descriptor whose access list is present but NULL (everyone has every right)
// and security attributes that point to it and are not inherited.
bool MakeNullDaclSecurityAttributes(SECURITY_DESCRIPTOR& descriptor, SECURITY_ATTRIBUTES& attributes);
