// Keyed data records and typed arrays: the structured values that cross module boundaries.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace QuarneBase {

// Type codes reported by IDataStruct::GetType and IGeneralArray::GetType.
enum DataType : ULONG {
    DataTypeBool = 1,
    DataTypeInt = 8,
    DataTypeUInt = 9,
    DataTypeString = 11,
    DataTypeStruct = 13,
    DataTypeDouble = 17,
    DataTypeArray = 22,
    DataTypeInt64 = 23,
    DataTypeUInt64 = 24,
};

}  // namespace QuarneBase

struct IGeneralArray;

// A record of named values. Members keep the order in which their keys were first set; setting an
// existing key replaces its value (and type) in place.
//
// Results: a missing key gives HRESULT_FROM_WIN32(ERROR_NOT_FOUND), a member of another type
// DISP_E_TYPEMISMATCH, an index out of range DISP_E_BADINDEX; the out value is then left as it was.
// Strings handed out are BSTRs the caller frees; a string member set from a null pointer reads back
// as a null BSTR. Child records and arrays are held by counted reference, not copied, and handed
// out with a reference the caller releases. A record can never contain itself.
struct IDataStruct : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetBool(LPCWSTR key, BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBool(LPCWSTR key, BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInt(LPCWSTR key, LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt(LPCWSTR key, LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUInt(LPCWSTR key, ULONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt(LPCWSTR key, ULONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetInt64(LPCWSTR key, LONGLONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64(LPCWSTR key, LONGLONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUInt64(LPCWSTR key, ULONGLONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64(LPCWSTR key, ULONGLONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDouble(LPCWSTR key, double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(LPCWSTR key, double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetString(LPCWSTR key, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(LPCWSTR key, BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStruct(LPCWSTR key, IDataStruct* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStruct(LPCWSTR key, IDataStruct** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArray(LPCWSTR key, IGeneralArray* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArray(LPCWSTR key, IGeneralArray** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(ULONG index, BSTR* key) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetType(LPCWSTR key, ULONG* type) = 0;
};

// An ordered list of typed values, with the same types and result codes as IDataStruct.
struct IGeneralArray : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddBool(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddInt(LONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddUInt(ULONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddInt64(LONGLONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddUInt64(ULONGLONG value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddDouble(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddString(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddStruct(IDataStruct* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddArray(IGeneralArray* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetType(ULONG index, ULONG* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBool(ULONG index, BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt(ULONG index, LONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt(ULONG index, ULONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64(ULONG index, LONGLONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64(ULONG index, ULONGLONG* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(ULONG index, double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(ULONG index, BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStruct(ULONG index, IDataStruct** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArray(ULONG index, IGeneralArray** value) = 0;
};

// {0354B4B6-362C-4A5F-9646-1F0EFA8C4CE0}
inline constexpr IID IID_IDataStruct = {0x0354b4b6, 0x362c, 0x4a5f, {0x96, 0x46, 0x1f, 0x0e, 0xfa, 0x8c, 0x4c, 0xe0}};
// {A70B9809-6F64-4410-82D6-54266E657D74}
inline constexpr IID IID_IGeneralArray = {0xa70b9809, 0x6f64, 0x4410, {0x82, 0xd6, 0x54, 0x26, 0x6e, 0x65, 0x7d, 0x74}};
// {FFAF68CD-84CB-4EE4-90FC-F69F685911CB}
inline constexpr CLSID CLSID_DataStruct = {0xffaf68cd, 0x84cb, 0x4ee4, {0x90, 0xfc, 0xf6, 0x9f, 0x68, 0x59, 0x11, 0xcb}};
// {0E3EC206-932A-4F91-B314-11F4B44B091E}
inline constexpr CLSID CLSID_GeneralArray = {0x0e3ec206, 0x932a, 0x4f91, {0xb3, 0x14, 0x11, 0xf4, 0xb4, 0x4b, 0x09, 0x1e}};

__CRT_UUID_DECL(IDataStruct, 0x0354b4b6, 0x362c, 0x4a5f, 0x96, 0x46, 0x1f, 0x0e, 0xfa, 0x8c, 0x4c, 0xe0)
__CRT_UUID_DECL(IGeneralArray, 0xa70b9809, 0x6f64, 0x4410, 0x82, 0xd6, 0x54, 0x26, 0x6e, 0x65, 0x7d, 0x74)
