/*
 * Looks up named resources in module_ and returns either their bytes or an icon loaded from them.
 * The type "ICON", in any letter case, is searched as the group-icon type; other types are passed
 * through as given.
 */
#include "soui/SResProvider.h"

namespace soui {

HRSRC SResProviderPE::Find(const std::wstring& type, const std::wstring& name) const
{
    if (type.empty() || name.empty())
        return nullptr;
    if (_wcsicmp(type.c_str(), L"ICON") == 0)
        return FindResourceW(module_, name.c_str(), RT_GROUP_ICON);
    return FindResourceW(module_, name.c_str(), type.c_str());
}

bool SResProviderPE::HasResource(const std::wstring& type, const std::wstring& name)
{
    return Find(type, name) != nullptr;
}

bool SResProviderPE::GetRawBuffer(const std::wstring& type, const std::wstring& name, std::vector<BYTE>* buffer)
{
    HRSRC resource = Find(type, name);
    if (!resource)
        return false;
    HGLOBAL loaded = LoadResource(module_, resource);
    DWORD size = SizeofResource(module_, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    buffer->assign(bytes, bytes + size);
    return true;
}

HICON SResProviderPE::LoadIcon(const std::wstring& name, int size)
{
    if (!Find(L"ICON", name))
        return nullptr;
    // A size of 0 asks for the system default icon size; any other value loads a square icon of
    // that many pixels.
    return static_cast<HICON>(LoadImageW(module_, name.c_str(), IMAGE_ICON, size, size, size ? 0 : LR_DEFAULTSIZE));
}

}  // namespace soui
