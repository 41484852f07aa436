// The library's keyed record.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ComObject.h"
#include "CriticalSection.h"
#include "DataValue.h"
#include "QuarneBase/IDataStruct.h"

namespace QuarneBase {

// A keyed record exposed both as IDataStruct and as IDataContainer, the latter letting containers
// of this library walk into it when checking for cycles. It starts with one reference through
// ComObject, and each call takes m_lock.
class DataStruct final : public ComObject<IDataStruct, IDataContainer> {
public:
    HRESULT STDMETHODCALLTYPE SetBool(LPCWSTR key, BOOL value) override;
    HRESULT STDMETHODCALLTYPE GetBool(LPCWSTR key, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetInt(LPCWSTR key, LONG value) override;
    HRESULT STDMETHODCALLTYPE GetInt(LPCWSTR key, LONG* value) override;
    HRESULT STDMETHODCALLTYPE SetUInt(LPCWSTR key, ULONG value) override;
    HRESULT STDMETHODCALLTYPE GetUInt(LPCWSTR key, ULONG* value) override;
    HRESULT STDMETHODCALLTYPE SetInt64(LPCWSTR key, LONGLONG value) override;
    HRESULT STDMETHODCALLTYPE GetInt64(LPCWSTR key, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE SetUInt64(LPCWSTR key, ULONGLONG value) override;
    HRESULT STDMETHODCALLTYPE GetUInt64(LPCWSTR key, ULONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE SetDouble(LPCWSTR key, double value) override;
    HRESULT STDMETHODCALLTYPE GetDouble(LPCWSTR key, double* value) override;
    HRESULT STDMETHODCALLTYPE SetString(LPCWSTR key, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE GetString(LPCWSTR key, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE SetStruct(LPCWSTR key, IDataStruct* value) override;
    HRESULT STDMETHODCALLTYPE GetStruct(LPCWSTR key, IDataStruct** value) override;
    HRESULT STDMETHODCALLTYPE SetArray(LPCWSTR key, IGeneralArray* value) override;
    HRESULT STDMETHODCALLTYPE GetArray(LPCWSTR key, IGeneralArray** value) override;
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetName(ULONG index, BSTR* key) override;
    HRESULT STDMETHODCALLTYPE GetType(LPCWSTR key, ULONG* type) override;

    // Answers whether target is this record or lies below it, adding each record walked to
    // visited.
    bool Reaches(IUnknown* target, std::set<IUnknown*>& visited) override;

private:
    // Replaces the value of an existing key or appends a new member; a null key is refused.
    HRESULT Set(LPCWSTR key, const DataValue& value);
    // Stores a struct or array child after refusing null and any child that would make the record
    // contain itself.
    HRESULT SetChild(LPCWSTR key, ULONG type, IUnknown* child);
    // Shared by the typed getters; the DataValue::Get overload chosen by T does the type check and
    // conversion.
    template <class T>
    HRESULT Get(LPCWSTR key, T* value);

    // Taken by each method that reads or changes m_members.
    CriticalSection m_lock;
    // Members in insertion order with unique keys; a vector with linear search keeps GetName's
    // indexes stable.
    std::vector<std::pair<std::wstring, DataValue>> m_members;
};

}  // namespace QuarneBase
