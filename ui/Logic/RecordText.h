// Reading a text member of a platform record; a missing or non-text member reads as empty.
#pragma once

#include <string>

#include <atl/atl.h>
#include <QuarneBase/IDataStruct.h>

inline std::wstring StringOf(IDataStruct* record, const wchar_t* key)
{
    CComBSTR value;
    if (!record || FAILED(record->GetString(key, &value)) || !value.m_str)
        return std::wstring();
    return std::wstring(value.m_str, value.Length());
}
