// One typed value of a record member or array element.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include "QuarneBase/IDataStruct.h"

namespace QuarneBase {

class DataValue {
public:
    DataValue() = default;
    DataValue(const DataValue& other);
    DataValue& operator=(const DataValue& other);
    ~DataValue();

    static DataValue Bool(BOOL value);
    static DataValue Int(LONG value);
    static DataValue UInt(ULONG value);
    static DataValue Int64(LONGLONG value);
    static DataValue UInt64(ULONGLONG value);
    static DataValue Double(double value);
    static DataValue String(LPCWSTR value);  // null stays a null string
    // Child record or array, held by a counted reference.
    static DataValue Object(ULONG type, IUnknown* value);

    ULONG Type() const { return m_type; }
    IUnknown* Child() const { return m_child; }

    // Each fails with kTypeMismatch for a value of another type; the out value is set only on success.
    HRESULT Get(BOOL* value) const;
    HRESULT Get(LONG* value) const;
    HRESULT Get(ULONG* value) const;
    HRESULT Get(LONGLONG* value) const;
    HRESULT Get(ULONGLONG* value) const;
    HRESULT Get(double* value) const;
    HRESULT Get(BSTR* value) const;
    HRESULT Get(IDataStruct** value) const;
    HRESULT Get(IGeneralArray** value) const;

private:
    void Swap(DataValue& other);

    ULONG m_type = DataTypeBool;
    union {
        BOOL boolean;
        LONG int32;
        ULONG uint32;
        LONGLONG int64;
        ULONGLONG uint64;
        double real;
    } m_number = {};
    std::wstring m_text;
    bool m_textIsNull = false;
    IUnknown* m_child = nullptr;
};

// Implemented by the library's records and arrays so that a container can refuse to hold itself,
// directly or through its children.
struct IDataContainer : public IUnknown {
    virtual bool Reaches(IUnknown* target, std::set<IUnknown*>& visited) = 0;
};

// {2C0F7E51-7A43-4B55-9D6C-0C7F5B3A1E92}
inline constexpr IID IID_IDataContainer = {0x2c0f7e51, 0x7a43, 0x4b55, {0x9d, 0x6c, 0x0c, 0x7f, 0x5b, 0x3a, 0x1e, 0x92}};

// Whether one of the children (values holding a record or an array) is or contains the target.
bool AnyChildReaches(const std::vector<DataValue>& children, IUnknown* target, std::set<IUnknown*>& visited);

// True when adding child to the container whose identity is given would make a cycle.
bool WouldMakeCycle(IUnknown* containerIdentity, IUnknown* child);

}  // namespace QuarneBase

__CRT_UUID_DECL(QuarneBase::IDataContainer, 0x2c0f7e51, 0x7a43, 0x4b55, 0x9d, 0x6c, 0x0c, 0x7f, 0x5b, 0x3a, 0x1e, 0x92)
