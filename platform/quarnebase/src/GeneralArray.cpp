/*
 * Keeps a growing list of typed values guarded by m_lock. Adds copy a DataValue into the list;
 * records and arrays go through AddChild, which rejects null and any child that would make a
 * cycle. Getters copy one element under the lock and convert it after releasing the lock. Reaches
 * lets WouldMakeCycle walk from this array through its child containers.
 */
#include "GeneralArray.h"

#include "Results.h"

namespace QuarneBase {

HRESULT GeneralArray::Add(const DataValue& value)
{
    CriticalSectionLock lock(m_lock);
    m_elements.push_back(value);
    return S_OK;
}

// Rejects a null child and any child that is this array or contains it; adding an array to itself
// gives E_INVALIDARG.
HRESULT GeneralArray::AddChild(ULONG type, IUnknown* child)
{
    if (!child)
        return E_INVALIDARG;
    if (WouldMakeCycle(Identity(), child))
        return E_INVALIDARG;
    return Add(DataValue::Object(type, child));
}

// The element is copied under the lock and converted after the lock is released, so
// DataValue::Get, which may allocate a BSTR or hand out an interface, runs without holding m_lock.
// An index at or past the count gives kBadIndex, and a type that differs gives kTypeMismatch.
template <class T>
HRESULT GeneralArray::Get(ULONG index, T* value)
{
    if (!value)
        return E_POINTER;
    DataValue found;
    {
        CriticalSectionLock lock(m_lock);
        if (index >= m_elements.size())
            return kBadIndex;
        found = m_elements[index];
    }
    return found.Get(value);
}

HRESULT GeneralArray::AddBool(BOOL value) { return Add(DataValue::Bool(value)); }
HRESULT GeneralArray::AddInt(LONG value) { return Add(DataValue::Int(value)); }
HRESULT GeneralArray::AddUInt(ULONG value) { return Add(DataValue::UInt(value)); }
HRESULT GeneralArray::AddInt64(LONGLONG value) { return Add(DataValue::Int64(value)); }
HRESULT GeneralArray::AddUInt64(ULONGLONG value) { return Add(DataValue::UInt64(value)); }
HRESULT GeneralArray::AddDouble(double value) { return Add(DataValue::Double(value)); }
HRESULT GeneralArray::AddString(LPCWSTR value) { return Add(DataValue::String(value)); }
HRESULT GeneralArray::AddStruct(IDataStruct* value) { return AddChild(DataTypeStruct, value); }
HRESULT GeneralArray::AddArray(IGeneralArray* value) { return AddChild(DataTypeArray, value); }

HRESULT GeneralArray::GetCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    *count = static_cast<ULONG>(m_elements.size());
    return S_OK;
}

HRESULT GeneralArray::GetType(ULONG index, ULONG* type)
{
    if (!type)
        return E_POINTER;
    CriticalSectionLock lock(m_lock);
    if (index >= m_elements.size())
        return kBadIndex;
    *type = m_elements[index].Type();
    return S_OK;
}

HRESULT GeneralArray::GetBool(ULONG index, BOOL* value) { return Get(index, value); }
HRESULT GeneralArray::GetInt(ULONG index, LONG* value) { return Get(index, value); }
HRESULT GeneralArray::GetUInt(ULONG index, ULONG* value) { return Get(index, value); }
HRESULT GeneralArray::GetInt64(ULONG index, LONGLONG* value) { return Get(index, value); }
HRESULT GeneralArray::GetUInt64(ULONG index, ULONGLONG* value) { return Get(index, value); }
HRESULT GeneralArray::GetDouble(ULONG index, double* value) { return Get(index, value); }
HRESULT GeneralArray::GetString(ULONG index, BSTR* value) { return Get(index, value); }
HRESULT GeneralArray::GetStruct(ULONG index, IDataStruct** value) { return Get(index, value); }
HRESULT GeneralArray::GetArray(ULONG index, IGeneralArray** value) { return Get(index, value); }

// Returns true when this array is the target. The visited set makes a shared or cyclic child be
// walked only once. Children holding a record or array are copied under the lock, and the walk
// into them happens after the lock is released.
bool GeneralArray::Reaches(IUnknown* target, std::set<IUnknown*>& visited)
{
    if (Identity() == target)
        return true;
    if (!visited.insert(Identity()).second)
        return false;
    std::vector<DataValue> children;
    {
        CriticalSectionLock lock(m_lock);
        for (const auto& element : m_elements) {
            if (element.Child())
                children.push_back(element);
        }
    }
    return AnyChildReaches(children, target, visited);
}

}  // namespace QuarneBase
