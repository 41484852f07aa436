/*
 * Implements DataValue, a tagged value holding a number, a string with a separate null flag, or a
 * counted reference to a child object. Copying and destruction keep the child's reference count
 * balanced: the copy constructor adds a reference, the destructor releases one, and assignment is
 * copy-and-swap. Named constructors set the tag and one field; each Get overload checks the tag
 * exactly and fails with kTypeMismatch otherwise. Two free functions walk children through
 * IDataContainer to detect cycles.
 */
#include "DataValue.h"

#include <utility>

#include "Results.h"
#include "TextConvert.h"

namespace QuarneBase {

DataValue::DataValue(const DataValue& other)
    : m_type(other.m_type),
      m_number(other.m_number),
      m_text(other.m_text),
      m_textIsNull(other.m_textIsNull),
      m_child(other.m_child)
{
    // The copy shares the child pointer, so it takes its own reference that its destructor later
    // releases.
    if (m_child)
        m_child->AddRef();
}

DataValue& DataValue::operator=(const DataValue& other)
{
    // The copy takes a new child reference first and the old contents leave with the copy's
    // destructor, so self-assignment adds and drops one reference on the same child and keeps it
    // alive.
    DataValue copy(other);
    Swap(copy);
    return *this;
}

DataValue::~DataValue()
{
    if (m_child)
        m_child->Release();
}

void DataValue::Swap(DataValue& other)
{
    std::swap(m_type, other.m_type);
    std::swap(m_number, other.m_number);
    m_text.swap(other.m_text);
    std::swap(m_textIsNull, other.m_textIsNull);
    std::swap(m_child, other.m_child);
}

DataValue DataValue::Bool(BOOL value)
{
    DataValue result;
    result.m_type = DataTypeBool;
    // Any nonzero BOOL is stored as TRUE, so Bool(5) reads back as 1.
    result.m_number.boolean = value ? TRUE : FALSE;
    return result;
}

DataValue DataValue::Int(LONG value)
{
    DataValue result;
    result.m_type = DataTypeInt;
    result.m_number.int32 = value;
    return result;
}

DataValue DataValue::UInt(ULONG value)
{
    DataValue result;
    result.m_type = DataTypeUInt;
    result.m_number.uint32 = value;
    return result;
}

DataValue DataValue::Int64(LONGLONG value)
{
    DataValue result;
    result.m_type = DataTypeInt64;
    result.m_number.int64 = value;
    return result;
}

DataValue DataValue::UInt64(ULONGLONG value)
{
    DataValue result;
    result.m_type = DataTypeUInt64;
    result.m_number.uint64 = value;
    return result;
}

DataValue DataValue::Double(double value)
{
    DataValue result;
    result.m_type = DataTypeDouble;
    result.m_number.real = value;
    return result;
}

DataValue DataValue::String(LPCWSTR value)
{
    DataValue result;
    result.m_type = DataTypeString;
    // A null string is kept apart from an empty one: Get hands out a null BSTR for it, while L""
    // goes through AllocateBstr.
    result.m_textIsNull = value == nullptr;
    if (value)
        result.m_text = value;
    return result;
}

DataValue DataValue::Object(ULONG type, IUnknown* value)
{
    DataValue result;
    result.m_type = type;
    // Takes its own reference and leaves the caller's untouched; the destructor gives it back.
    result.m_child = value;
    if (value)
        value->AddRef();
    return result;
}

HRESULT DataValue::Get(BOOL* value) const
{
    // Each Get writes *value only when the tag matches, so a mismatch leaves the caller's variable
    // as it was.
    if (m_type != DataTypeBool)
        return kTypeMismatch;
    *value = m_number.boolean;
    return S_OK;
}

HRESULT DataValue::Get(LONG* value) const
{
    if (m_type != DataTypeInt)
        return kTypeMismatch;
    *value = m_number.int32;
    return S_OK;
}

HRESULT DataValue::Get(ULONG* value) const
{
    if (m_type != DataTypeUInt)
        return kTypeMismatch;
    *value = m_number.uint32;
    return S_OK;
}

HRESULT DataValue::Get(LONGLONG* value) const
{
    if (m_type != DataTypeInt64)
        return kTypeMismatch;
    *value = m_number.int64;
    return S_OK;
}

HRESULT DataValue::Get(ULONGLONG* value) const
{
    if (m_type != DataTypeUInt64)
        return kTypeMismatch;
    *value = m_number.uint64;
    return S_OK;
}

HRESULT DataValue::Get(double* value) const
{
    if (m_type != DataTypeDouble)
        return kTypeMismatch;
    *value = m_number.real;
    return S_OK;
}

HRESULT DataValue::Get(BSTR* value) const
{
    if (m_type != DataTypeString)
        return kTypeMismatch;
    if (m_textIsNull) {
        *value = nullptr;
        return S_OK;
    }
    return AllocateBstr(m_text, value);
}

HRESULT DataValue::Get(IDataStruct** value) const
{
    if (m_type != DataTypeStruct)
        return kTypeMismatch;
    // The struct tag comes with a child set by Object; QueryInterface adds the reference the
    // caller must release, and the child may be any IDataStruct implementation.
    return m_child->QueryInterface(IID_IDataStruct, reinterpret_cast<void**>(value));
}

HRESULT DataValue::Get(IGeneralArray** value) const
{
    if (m_type != DataTypeArray)
        return kTypeMismatch;
    return m_child->QueryInterface(IID_IGeneralArray, reinterpret_cast<void**>(value));
}

bool AnyChildReaches(const std::vector<DataValue>& children, IUnknown* target, std::set<IUnknown*>& visited)
{
    for (const auto& child : children) {
        IDataContainer* container = nullptr;
        // Children that do not expose IDataContainer are skipped and count as not reaching the
        // target.
        if (SUCCEEDED(child.Child()->QueryInterface(IID_IDataContainer, reinterpret_cast<void**>(&container)))) {
            const bool reaches = container->Reaches(target, visited);
            container->Release();
            if (reaches)
                return true;
        }
    }
    return false;
}

bool WouldMakeCycle(IUnknown* containerIdentity, IUnknown* child)
{
    IUnknown* childIdentity = nullptr;
    // Comparing IUnknown pointers makes the same object seen through different interfaces compare
    // equal; if the query fails, no cycle is assumed.
    if (FAILED(child->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&childIdentity))))
        return false;
    // Storing record A inside itself gives identical identities and is refused here before any
    // walk.
    bool cycle = childIdentity == containerIdentity;
    childIdentity->Release();
    if (cycle)
        return true;

    // Containers of other makers cannot be looked into.
    IDataContainer* container = nullptr;
    if (FAILED(child->QueryInterface(IID_IDataContainer, reinterpret_cast<void**>(&container))))
        return false;
    std::set<IUnknown*> visited;
    // The walk starts at the child and looks for the container: if A holds B and B holds C,
    // setting A inside C finds C below A through B and is refused.
    cycle = container->Reaches(containerIdentity, visited);
    container->Release();
    return cycle;
}

}  // namespace QuarneBase
