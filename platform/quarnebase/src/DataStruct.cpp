/*
 * Implements the keyed record: an ordered list of key/value members, each a DataValue, guarded by
 * one critical section. Setters replace the value of an existing key in place or append a new
 * member, so GetName's indexes follow first insertion. Getters copy the member out under the lock
 * and convert it after leaving, so the type check, BSTR allocation or QueryInterface run unlocked.
 * Struct and array children are checked for cycles before being stored, by walking Reaches across
 * IDataContainer.
 */
#include "DataStruct.h"

#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

HRESULT DataStruct::Set(LPCWSTR key, const DataValue& value)
{
    if (!key)
        return E_INVALIDARG;
    // Keys compare exactly and with case; the linear search keeps insertion order, at a cost that
    // grows with the member count.
    CriticalSectionLock lock(m_lock);
    for (auto& member : m_members) {
        if (member.first == key) {
            member.second = value;
            return S_OK;
        }
    }
    m_members.emplace_back(key, value);
    return S_OK;
}

HRESULT DataStruct::SetChild(LPCWSTR key, ULONG type, IUnknown* child)
{
    if (!key || !child)
        return E_INVALIDARG;
    // Checked before any lock is taken: a child that already holds this record, directly or
    // deeper, is refused, e.g. setting B inside A after A was set inside B.
    if (WouldMakeCycle(Identity(), child))
        return E_INVALIDARG;
    return Set(key, DataValue::Object(type, child));
}

template <class T>
HRESULT DataStruct::Get(LPCWSTR key, T* value)
{
    if (!key)
        return E_INVALIDARG;
    if (!value)
        return E_POINTER;
    // The copy holds its own reference to any child, so the child stays alive for the conversion
    // below even if another thread replaces the member meanwhile.
    DataValue found;
    {
        CriticalSectionLock lock(m_lock);
        auto member = m_members.begin();
        while (member != m_members.end() && member->first != key)
            ++member;
        // A missing key gives kNotFound and leaves *value untouched; a stored type that differs
        // gives kTypeMismatch from DataValue.
        if (member == m_members.end())
            return kNotFound;
        found = member->second;
    }
    return found.Get(value);
}

// Each typed getter accepts only the type stored with it, so a value set with SetInt cannot be
// read with GetInt64 or GetUInt.
HRESULT DataStruct::SetBool(LPCWSTR key, BOOL value) { return Set(key, DataValue::Bool(value)); }
HRESULT DataStruct::GetBool(LPCWSTR key, BOOL* value) { return Get(key, value); }
HRESULT DataStruct::SetInt(LPCWSTR key, LONG value) { return Set(key, DataValue::Int(value)); }
HRESULT DataStruct::GetInt(LPCWSTR key, LONG* value) { return Get(key, value); }
HRESULT DataStruct::SetUInt(LPCWSTR key, ULONG value) { return Set(key, DataValue::UInt(value)); }
HRESULT DataStruct::GetUInt(LPCWSTR key, ULONG* value) { return Get(key, value); }
HRESULT DataStruct::SetInt64(LPCWSTR key, LONGLONG value) { return Set(key, DataValue::Int64(value)); }
HRESULT DataStruct::GetInt64(LPCWSTR key, LONGLONG* value) { return Get(key, value); }
HRESULT DataStruct::SetUInt64(LPCWSTR key, ULONGLONG value) { return Set(key, DataValue::UInt64(value)); }
HRESULT DataStruct::GetUInt64(LPCWSTR key, ULONGLONG* value) { return Get(key, value); }
HRESULT DataStruct::SetDouble(LPCWSTR key, double value) { return Set(key, DataValue::Double(value)); }
HRESULT DataStruct::GetDouble(LPCWSTR key, double* value) { return Get(key, value); }
HRESULT DataStruct::SetString(LPCWSTR key, LPCWSTR value) { return Set(key, DataValue::String(value)); }
HRESULT DataStruct::GetString(LPCWSTR key, BSTR* value) { return Get(key, value); }
// Struct and array children go through SetChild, which refuses null and cycles, whereas SetString
// accepts a null value and keeps it as a null string.
HRESULT DataStruct::SetStruct(LPCWSTR key, IDataStruct* value) { return SetChild(key, DataTypeStruct, value); }
HRESULT DataStruct::GetStruct(LPCWSTR key, IDataStruct** value) { return Get(key, value); }
HRESULT DataStruct::SetArray(LPCWSTR key, IGeneralArray* value) { return SetChild(key, DataTypeArray, value); }
HRESULT DataStruct::GetArray(LPCWSTR key, IGeneralArray** value) { return Get(key, value); }

HRESULT DataStruct::GetCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *count = static_cast<ULONG>(m_members.size());
    return S_OK;
}

HRESULT DataStruct::GetName(ULONG index, BSTR* key)
{
    if (!key)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    // Indexes run from 0 to GetCount()-1 in insertion order; replacing a value keeps the member's
    // position.
    if (index >= m_members.size())
        return kBadIndex;
    return AllocateBstr(m_members[index].first, key);
}

HRESULT DataStruct::GetType(LPCWSTR key, ULONG* type)
{
    if (!key)
        return E_INVALIDARG;
    if (!type)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    for (const auto& member : m_members) {
        if (member.first == key) {
            *type = member.second.Type();
            return S_OK;
        }
    }
    return kNotFound;
}

bool DataStruct::Reaches(IUnknown* target, std::set<IUnknown*>& visited)
{
    // Reaching the target ends the walk; a record already in visited returns false, so shared
    // children and any existing cycles are walked once.
    if (Identity() == target)
        return true;
    if (!visited.insert(Identity()).second)
        return false;
    // Child values are copied under the lock, each holding a reference, and walked after it is
    // released, so this lock is not held while other containers are locked.
    std::vector<DataValue> children;
    {
        CriticalSectionLock lock(m_lock);
        for (const auto& member : m_members) {
            if (member.second.Child())
                children.push_back(member.second);
        }
    }
    return AnyChildReaches(children, target, visited);
}

}  // namespace QuarneBase
