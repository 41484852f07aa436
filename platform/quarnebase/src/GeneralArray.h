// The library's array of typed values.
#pragma once

#include <vector>

#include "ComObject.h"
#include "CriticalSection.h"
#include "DataValue.h"
#include "QuarneBase/IDataStruct.h"

namespace QuarneBase {

// Implements IDataContainer next to IGeneralArray so that WouldMakeCycle can walk through it.
// Every public method takes m_lock.
class GeneralArray final : public ComObject<IGeneralArray, IDataContainer> {
public:
    HRESULT STDMETHODCALLTYPE AddBool(BOOL value) override;
    HRESULT STDMETHODCALLTYPE AddInt(LONG value) override;
    HRESULT STDMETHODCALLTYPE AddUInt(ULONG value) override;
    HRESULT STDMETHODCALLTYPE AddInt64(LONGLONG value) override;
    HRESULT STDMETHODCALLTYPE AddUInt64(ULONGLONG value) override;
    HRESULT STDMETHODCALLTYPE AddDouble(double value) override;
    HRESULT STDMETHODCALLTYPE AddString(LPCWSTR value) override;
    // AddStruct and AddArray fail with E_INVALIDARG for null or for a value that would make this
    // array reach itself.
    HRESULT STDMETHODCALLTYPE AddStruct(IDataStruct* value) override;
    HRESULT STDMETHODCALLTYPE AddArray(IGeneralArray* value) override;
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override;
    // Indexes run from 0 in order of addition; an index at or past the count gives kBadIndex.
    HRESULT STDMETHODCALLTYPE GetType(ULONG index, ULONG* type) override;
    HRESULT STDMETHODCALLTYPE GetBool(ULONG index, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetInt(ULONG index, LONG* value) override;
    HRESULT STDMETHODCALLTYPE GetUInt(ULONG index, ULONG* value) override;
    HRESULT STDMETHODCALLTYPE GetInt64(ULONG index, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE GetUInt64(ULONG index, ULONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE GetDouble(ULONG index, double* value) override;
    HRESULT STDMETHODCALLTYPE GetString(ULONG index, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetStruct(ULONG index, IDataStruct** value) override;
    HRESULT STDMETHODCALLTYPE GetArray(ULONG index, IGeneralArray** value) override;

    // Called by the cycle check, with visited shared across the whole walk.
    bool Reaches(IUnknown* target, std::set<IUnknown*>& visited) override;

private:
    HRESULT Add(const DataValue& value);
    HRESULT AddChild(ULONG type, IUnknown* child);
    // Shared body of every GetX method; T picks the DataValue::Get overload.
    template <class T>
    HRESULT Get(ULONG index, T* value);

    CriticalSection m_lock;
    // Elements are kept in order of addition. None is ever removed or changed after it is added.
    std::vector<DataValue> m_elements;
};

}  // namespace QuarneBase
