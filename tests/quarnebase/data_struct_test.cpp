// Records and arrays: every type round-trips, keys keep their order, and failed reads leave the
// caller's value alone.
#include <cfloat>
#include <climits>
#include <functional>
#include <vector>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

// The code that getters return for a key the record does not hold.
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// The fixture's TearDown checks for live objects. It runs after the test body ends, so every Ref
// has already released its object by then.
class DataStructTest : public QuarneBaseTest {};

TEST_F(DataStructTest, EveryTypeRoundTripsInKeyOrder)
{
    Ref<IDataStruct> record, child;
    Ref<IGeneralArray> list;
    Create(CLSID_DataStruct, record);
    Create(CLSID_DataStruct, child);
    Create(CLSID_GeneralArray, list);
    ASSERT_EQ(S_OK, child->SetInt(L"id", 7));
    ASSERT_EQ(S_OK, list->AddString(L"a"));

    // Keys deliberately out of alphabetical order: the record keeps the order of first setting.
    ASSERT_EQ(S_OK, record->SetUInt64(L"zeta", ULLONG_MAX));
    ASSERT_EQ(S_OK, record->SetBool(L"flag", TRUE));
    ASSERT_EQ(S_OK, record->SetInt(L"int", INT_MIN));
    ASSERT_EQ(S_OK, record->SetUInt(L"uint", UINT_MAX));
    ASSERT_EQ(S_OK, record->SetInt64(L"int64", LLONG_MIN));
    ASSERT_EQ(S_OK, record->SetDouble(L"double", -DBL_MAX));
    ASSERT_EQ(S_OK, record->SetString(L"名字", L"张老师"));
    // A null string is still stored under type 11, the same code as any other string.
    ASSERT_EQ(S_OK, record->SetString(L"null", nullptr));
    ASSERT_EQ(S_OK, record->SetStruct(L"child", child.Get()));
    ASSERT_EQ(S_OK, record->SetArray(L"array", list.Get()));

    // The type codes as GetType reports them. Strings report 11 whether they are null or not.
    const struct {
        const wchar_t* key;
        ULONG type;
    } expected[] = {
        {L"zeta", 24}, {L"flag", 1},  {L"int", 8},   {L"uint", 9},   {L"int64", 23},
        {L"double", 17}, {L"名字", 11}, {L"null", 11}, {L"child", 13}, {L"array", 22},
    };
    ULONG count = 0;
    ASSERT_EQ(S_OK, record->GetCount(&count));
    ASSERT_EQ(std::size(expected), count);
    for (ULONG i = 0; i < count; ++i) {
        Bstr key;
        ULONG type = 0;
        // GetName works by position, so position i must give the i-th key in the order the keys
        // were first set.
        ASSERT_EQ(S_OK, record->GetName(i, &key));
        EXPECT_EQ(expected[i].key, key.Text());
        ASSERT_EQ(S_OK, record->GetType(key.Get(), &type));
        EXPECT_EQ(expected[i].type, type) << expected[i].key;
    }

    ULONGLONG u64 = 0;
    BOOL flag = FALSE;
    LONG i32 = 0;
    ULONG u32 = 0;
    LONGLONG i64 = 0;
    double real = 0;
    Bstr name, none;
    EXPECT_EQ(S_OK, record->GetUInt64(L"zeta", &u64));
    EXPECT_EQ(ULLONG_MAX, u64);
    EXPECT_EQ(S_OK, record->GetBool(L"flag", &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(S_OK, record->GetInt(L"int", &i32));
    EXPECT_EQ(INT_MIN, i32);
    EXPECT_EQ(S_OK, record->GetUInt(L"uint", &u32));
    EXPECT_EQ(UINT_MAX, u32);
    EXPECT_EQ(S_OK, record->GetInt64(L"int64", &i64));
    EXPECT_EQ(LLONG_MIN, i64);
    EXPECT_EQ(S_OK, record->GetDouble(L"double", &real));
    EXPECT_EQ(-DBL_MAX, real);
    EXPECT_EQ(S_OK, record->GetString(L"名字", &name));
    EXPECT_EQ(L"张老师", name.Text());
    EXPECT_EQ(S_OK, record->GetString(L"null", &none));
    EXPECT_EQ(nullptr, none.Get()) << "a null string reads back as a null BSTR";

    Ref<IDataStruct> childBack;
    Ref<IGeneralArray> listBack;
    ASSERT_EQ(S_OK, record->GetStruct(L"child", &childBack));
    EXPECT_EQ(S_OK, childBack->GetInt(L"id", &i32));
    EXPECT_EQ(7, i32);
    ASSERT_EQ(S_OK, record->GetArray(L"array", &listBack));
    EXPECT_EQ(list.Get(), listBack.Get()) << "children are held by reference";
}

TEST_F(DataStructTest, SettingAKeyAgainReplacesItInPlace)
{
    Ref<IDataStruct> record;
    Create(CLSID_DataStruct, record);
    record->SetInt(L"a", 1);
    record->SetInt(L"b", 2);
    record->SetInt(L"c", 3);
    // Setting "b" again with a string changes its type to 11, but the key keeps position 1 and the
    // count stays 3.
    ASSERT_EQ(S_OK, record->SetString(L"b", L"two"));

    ULONG count = 0, type = 0;
    Bstr second, value;
    record->GetCount(&count);
    EXPECT_EQ(3u, count);
    record->GetName(1, &second);
    EXPECT_EQ(L"b", second.Text());
    record->GetType(L"b", &type);
    EXPECT_EQ(11u, type);
    record->GetString(L"b", &value);
    EXPECT_EQ(L"two", value.Text());
    // Three keys take indexes 0 to 2. Passing &value first frees the "two" held in value, because
    // Bstr's operator& releases the old text.
    EXPECT_EQ(DISP_E_BADINDEX, record->GetName(3, &value));
}

// Each getter against a missing key and against a key of another type: the failure code, and the
// caller's value untouched.
TEST_F(DataStructTest, FailedReadsLeaveTheOutValue)
{
    Ref<IDataStruct> record;
    Create(CLSID_DataStruct, record);
    record->SetInt(L"number", 5);
    record->SetString(L"text", L"x");

    // Non-null marker values that the test only compares, so a getter that wrote to its out
    // parameter on failure would show up.
    IDataStruct* const sentinelRecord = reinterpret_cast<IDataStruct*>(0x1234);
    IGeneralArray* const sentinelArray = reinterpret_cast<IGeneralArray*>(0x5678);
    BSTR const sentinelText = reinterpret_cast<BSTR>(0x9abc);
    // Each entry presets its out value to a marker, calls one getter, checks that the marker
    // survived, and returns the result. Index 1 is GetInt and index 9 is GetType, which the loop
    // relies on.
    const std::vector<std::function<HRESULT(const wchar_t*)>> reads = {
        [&](const wchar_t* key) { BOOL v = 2; HRESULT r = record->GetBool(key, &v); EXPECT_EQ(2, v); return r; },
        [&](const wchar_t* key) { LONG v = -9; HRESULT r = record->GetInt(key, &v); EXPECT_EQ(-9, v); return r; },
        [&](const wchar_t* key) { ULONG v = 9; HRESULT r = record->GetUInt(key, &v); EXPECT_EQ(9u, v); return r; },
        [&](const wchar_t* key) { LONGLONG v = 9; HRESULT r = record->GetInt64(key, &v); EXPECT_EQ(9, v); return r; },
        [&](const wchar_t* key) { ULONGLONG v = 9; HRESULT r = record->GetUInt64(key, &v); EXPECT_EQ(9u, v); return r; },
        [&](const wchar_t* key) { double v = 1.5; HRESULT r = record->GetDouble(key, &v); EXPECT_EQ(1.5, v); return r; },
        [&](const wchar_t* key) { BSTR v = sentinelText; HRESULT r = record->GetString(key, &v); EXPECT_EQ(sentinelText, v); return r; },
        [&](const wchar_t* key) { IDataStruct* v = sentinelRecord; HRESULT r = record->GetStruct(key, &v); EXPECT_EQ(sentinelRecord, v); return r; },
        [&](const wchar_t* key) { IGeneralArray* v = sentinelArray; HRESULT r = record->GetArray(key, &v); EXPECT_EQ(sentinelArray, v); return r; },
        [&](const wchar_t* key) { ULONG v = 77; HRESULT r = record->GetType(key, &v); EXPECT_EQ(77u, v); return r; },
    };
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kNotFound, reads[i](L"missing"));
        if (i != 9) {  // every key has a type
            // The int 5 is not widened: GetUInt, GetInt64, GetUInt64 and GetDouble all refuse it.
            // GetInt needs the string key to get a mismatch.
            EXPECT_EQ(DISP_E_TYPEMISMATCH, reads[i](i == 1 ? L"text" : L"number"));
        }
    }
}

TEST_F(DataStructTest, ArraysKeepOrderAndTypes)
{
    Ref<IGeneralArray> list;
    Ref<IDataStruct> child;
    Create(CLSID_GeneralArray, list);
    Create(CLSID_DataStruct, child);
    list->AddBool(FALSE);
    list->AddInt(-1);
    // 4000000000 does not fit in a LONG, so it goes in as type 9 and reads back unchanged.
    list->AddUInt(4000000000u);
    list->AddInt64(-5000000000LL);
    list->AddUInt64(18000000000000000000ULL);
    list->AddDouble(0.25);
    list->AddString(L"中文路径\\图片.jpg");
    list->AddString(nullptr);
    list->AddStruct(child.Get());

    const ULONG types[] = {1, 8, 9, 23, 24, 17, 11, 11, 13};
    ULONG count = 0;
    ASSERT_EQ(S_OK, list->GetCount(&count));
    ASSERT_EQ(std::size(types), count);
    for (ULONG i = 0; i < count; ++i) {
        ULONG type = 0;
        EXPECT_EQ(S_OK, list->GetType(i, &type));
        EXPECT_EQ(types[i], type) << i;
    }
    ULONG big = 0;
    ULONGLONG huge = 0;
    Bstr path;
    EXPECT_EQ(S_OK, list->GetUInt(2, &big));
    EXPECT_EQ(4000000000u, big);
    EXPECT_EQ(S_OK, list->GetUInt64(4, &huge));
    EXPECT_EQ(18000000000000000000ULL, huge);
    EXPECT_EQ(S_OK, list->GetString(6, &path));
    EXPECT_EQ(L"中文路径\\图片.jpg", path.Text());

    LONG value = 42;
    // count is one past the last index.
    EXPECT_EQ(DISP_E_BADINDEX, list->GetInt(count, &value));
    // Index 0 holds a bool, so GetInt refuses it and value keeps its 42.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, list->GetInt(0, &value));
    EXPECT_EQ(42, value);
}

// A container that held itself would never be freed and would send a writer round in circles.
TEST_F(DataStructTest, ContainersRefuseToHoldThemselves)
{
    Ref<IDataStruct> top, inner;
    Ref<IGeneralArray> list;
    Create(CLSID_DataStruct, top);
    Create(CLSID_DataStruct, inner);
    Create(CLSID_GeneralArray, list);

    // A record set directly into itself is refused.
    EXPECT_EQ(E_INVALIDARG, top->SetStruct(L"self", top.Get()));
    ASSERT_EQ(S_OK, top->SetArray(L"list", list.Get()));
    ASSERT_EQ(S_OK, list->AddStruct(inner.Get()));
    // top holds list, and list holds inner, so inner holding top would close a loop through three
    // objects. That is refused too.
    EXPECT_EQ(E_INVALIDARG, inner->SetStruct(L"loop", top.Get()));
    EXPECT_EQ(E_INVALIDARG, list->AddArray(list.Get()));
    // The same child twice is a shared branch, not a cycle.
    EXPECT_EQ(S_OK, top->SetStruct(L"again", inner.Get()));
    // A null key and a null child are both refused.
    EXPECT_EQ(E_INVALIDARG, top->SetStruct(nullptr, inner.Get()));
    EXPECT_EQ(E_INVALIDARG, top->SetStruct(L"null", nullptr));
}

TEST_F(DataStructTest, CreateObjectNativeChecksClassAndInterface)
{
    // The out pointer starts non-null so the checks can see that a failure writes null.
    void* object = reinterpret_cast<void*>(1);
    // Passing an interface id where a class id belongs gives class-not-available.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, CreateObjectNative(IID_IDataStruct, IID_IDataStruct, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_NOINTERFACE, CreateObjectNative(CLSID_DataStruct, IID_IGeneralArray, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_POINTER, CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, nullptr));

    Ref<IDataStruct> record;
    Ref<IUnknown> unknown;
    Create(CLSID_DataStruct, record);
    // Going through IUnknown and back must return the same IDataStruct pointer.
    ASSERT_EQ(S_OK, record->QueryInterface(IID_IUnknown, unknown.OutVoid()));
    Ref<IDataStruct> again;
    EXPECT_EQ(S_OK, unknown->QueryInterface(__uuidof(IDataStruct), again.OutVoid()));
    EXPECT_EQ(record.Get(), again.Get());
}

}  // namespace
