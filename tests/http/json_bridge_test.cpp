// The JSON bridge: JSON text to records and back, with the number classes, null, empty values,
// nesting, non-ASCII text and the styled layout.
#include <gtest/gtest.h>

#include <string>

#include <json/json.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "IDLImpl/OmbiClientImpl/JsonLib.h"

namespace {

// A factory failure is recorded by the EXPECT, and a null pointer is returned so the test can go
// on.
CComPtr<IDataStruct> NewRecord()
{
    CComPtr<IDataStruct> record;
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&record)));
    return record;
}

CComPtr<IGeneralArray> NewArray()
{
    CComPtr<IGeneralArray> array;
    EXPECT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&array)));
    return array;
}

// A parse failure is reported together with the JSON text, and a null record is returned.
CComPtr<IDataStruct> Parse(const std::string& json)
{
    CComPtr<IDataStruct> record;
    EXPECT_EQ(S_OK, JsonStringToStructData(json, &record)) << json;
    return record;
}

ULONG TypeOf(IDataStruct* record, const wchar_t* key)
{
    ULONG type = 0;
    EXPECT_EQ(S_OK, record->GetType(key, &type)) << key;
    return type;
}

std::wstring StringOf(IDataStruct* record, const wchar_t* key)
{
    CComBSTR text;
    EXPECT_EQ(S_OK, record->GetString(key, &text));
    // A null BSTR, as stored for JSON null, becomes an empty string, so StringOf cannot tell null
    // from empty.
    return text ? std::wstring(text, text.Length()) : std::wstring();
}

std::string Styled(IDataStruct* record)
{
    std::string text;
    EXPECT_EQ(S_OK, StructDataToJsonString(text, record));
    return text;
}

// Integers map to Int within the 32-bit signed range and to UInt from 2147483648 to 4294967295.
// Beyond either end, or when written with a fraction or exponent, they map to Double, so 2.0 stays
// Double.
TEST(JsonBridgeReadTest, NumbersMapByRange)
{
    const struct {
        const char* json;
        ULONG type;
        double value;
    } cases[] = {
        {"0", QuarneBase::DataTypeInt, 0},
        {"-1", QuarneBase::DataTypeInt, -1},
        {"2147483647", QuarneBase::DataTypeInt, 2147483647.0},
        {"-2147483648", QuarneBase::DataTypeInt, -2147483648.0},
        {"2147483648", QuarneBase::DataTypeUInt, 2147483648.0},
        {"4294967295", QuarneBase::DataTypeUInt, 4294967295.0},
        {"4294967296", QuarneBase::DataTypeDouble, 4294967296.0},
        {"-2147483649", QuarneBase::DataTypeDouble, -2147483649.0},
        {"18446744073709551616", QuarneBase::DataTypeDouble, 18446744073709551616.0},
        {"1.5", QuarneBase::DataTypeDouble, 1.5},
        {"1e3", QuarneBase::DataTypeDouble, 1000.0},
        {"2.0", QuarneBase::DataTypeDouble, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        CComPtr<IDataStruct> record = Parse(std::string("{\"n\":") + c.json + "}");
        ASSERT_TRUE(record);
        ASSERT_EQ(c.type, TypeOf(record, L"n"));
        if (c.type == QuarneBase::DataTypeInt) {
            LONG value = 0;
            ASSERT_EQ(S_OK, record->GetInt(L"n", &value));
            // c.value is a double, and each int here converts to it exactly.
            EXPECT_EQ(c.value, value);
        } else if (c.type == QuarneBase::DataTypeUInt) {
            ULONG value = 0;
            ASSERT_EQ(S_OK, record->GetUInt(L"n", &value));
            EXPECT_EQ(c.value, value);
        } else {
            double value = 0;
            ASSERT_EQ(S_OK, record->GetDouble(L"n", &value));
            EXPECT_EQ(c.value, value);
        }
    }
}

TEST(JsonBridgeReadTest, ValuesNullAndNesting)
{
    CComPtr<IDataStruct> record = Parse(
        u8R"({"a":null,"b":true,"c":false,"s":"老师 \"x\"\n","名字":"王",)"
        u8R"("o":{"inner":{"k":1}},"e":{},"arr":[1,"t",null,false,2147483648,0.5,{"id":9},[[]]]})");
    ASSERT_TRUE(record);

    // JSON null is stored as a String entry with no text.
    ASSERT_EQ(QuarneBase::DataTypeString, TypeOf(record, L"a"));
    // The BSTR starts non-null so that the test shows GetString really writes null rather than
    // leaving the output alone.
    CComBSTR nullText(L"x");
    ASSERT_EQ(S_OK, record->GetString(L"a", &nullText));
    EXPECT_EQ(nullptr, static_cast<BSTR>(nullText));

    BOOL flag = FALSE;
    ASSERT_EQ(S_OK, record->GetBool(L"b", &flag));
    EXPECT_TRUE(flag);
    ASSERT_EQ(S_OK, record->GetBool(L"c", &flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(L"老师 \"x\"\n", StringOf(record, L"s"));
    EXPECT_EQ(L"王", StringOf(record, L"名字"));

    CComPtr<IDataStruct> outer, inner, empty;
    ASSERT_EQ(S_OK, record->GetStruct(L"o", &outer));
    ASSERT_EQ(S_OK, outer->GetStruct(L"inner", &inner));
    LONG k = 0;
    EXPECT_EQ(S_OK, inner->GetInt(L"k", &k));
    EXPECT_EQ(1, k);
    ASSERT_EQ(S_OK, record->GetStruct(L"e", &empty));
    ULONG count = 99;
    EXPECT_EQ(S_OK, empty->GetCount(&count));
    EXPECT_EQ(0u, count);

    CComPtr<IGeneralArray> array;
    ASSERT_EQ(S_OK, record->GetArray(L"arr", &array));
    ASSERT_EQ(S_OK, array->GetCount(&count));
    // There are eight elements: null becomes String, 2147483648 becomes UInt, 0.5 becomes Double,
    // the object becomes Struct and [[]] becomes Array.
    ASSERT_EQ(8u, count);
    const ULONG types[] = {QuarneBase::DataTypeInt,    QuarneBase::DataTypeString, QuarneBase::DataTypeString,
                           QuarneBase::DataTypeBool,   QuarneBase::DataTypeUInt,   QuarneBase::DataTypeDouble,
                           QuarneBase::DataTypeStruct, QuarneBase::DataTypeArray};
    for (ULONG index = 0; index < count; ++index) {
        ULONG type = 0;
        EXPECT_EQ(S_OK, array->GetType(index, &type));
        EXPECT_EQ(types[index], type) << index;
    }
    CComBSTR element(L"x");
    EXPECT_EQ(S_OK, array->GetString(2, &element));
    EXPECT_EQ(nullptr, static_cast<BSTR>(element));
    CComPtr<IGeneralArray> nested, innermost;
    ASSERT_EQ(S_OK, array->GetArray(7, &nested));
    // The empty inner array survives as an array rather than being dropped.
    ASSERT_EQ(S_OK, nested->GetArray(0, &innermost));
}

TEST(JsonBridgeReadTest, RefusedTextLeavesNoRecord)
{
    // Only a top-level object is accepted. Empty text, null, arrays, bare scalars, cut-off objects
    // and HTML all fail.
    const char* refused[] = {"", "null", "[]", "[{\"a\":1}]", "{\"a\":1", "\"text\"", "42",
                             "<html>{</html>"};
    for (const char* json : refused) {
        SCOPED_TRACE(json);
        // The out-pointer starts at a non-null sentinel, so the test sees that a failure writes
        // null.
        IDataStruct* record = reinterpret_cast<IDataStruct*>(1);
        EXPECT_EQ(E_FAIL, JsonStringToStructData(std::string(json), &record));
        EXPECT_EQ(nullptr, record);
        record = reinterpret_cast<IDataStruct*>(1);
        // The CStringA overload must refuse the same texts.
        EXPECT_EQ(E_FAIL, JsonStringToStructData(CStringA(json), &record));
        EXPECT_EQ(nullptr, record);
    }
    CComPtr<IDataStruct> empty = Parse("{}");
    ASSERT_TRUE(empty);
    ULONG count = 99;
    EXPECT_EQ(S_OK, empty->GetCount(&count));
    EXPECT_EQ(0u, count);
}

TEST(JsonBridgeReadTest, BstrTextIsReadAsUtf16)
{
    CComBSTR json(L"{\"名\":\"王老师\",\"n\":7}");
    CComPtr<IDataStruct> record;
    // The BSTR holds UTF-16, which is converted before parsing so that non-ASCII keys and values
    // come through.
    ASSERT_EQ(S_OK, BstrToStructData(json, &record));
    EXPECT_EQ(L"王老师", StringOf(record, L"名"));

    CComBSTR bad(L"{\"a\":");
    IDataStruct* none = reinterpret_cast<IDataStruct*>(1);
    EXPECT_EQ(E_FAIL, BstrToStructData(bad, &none));
    EXPECT_EQ(nullptr, none);
}

TEST(JsonBridgeWriteTest, StyledTextMatchesTheLayoutByteForByte)
{
    CComPtr<IDataStruct> record = NewRecord();
    record->SetInt(L"error", 0);
    record->SetString(L"message", L"ok");
    record->SetStruct(L"data", NewRecord());
    // The empty nested record is written as null. Keys come out sorted, with a three-space indent
    // and a trailing newline.
    EXPECT_EQ("{\n   \"data\" : null,\n   \"error\" : 0,\n   \"message\" : \"ok\"\n}\n", Styled(record));
}

TEST(JsonBridgeWriteTest, TypesEmptyValuesAndNumbers)
{
    CComPtr<IDataStruct> record = NewRecord();
    record->SetString(L"emptyText", L"");
    record->SetString(L"nullText", nullptr);
    record->SetArray(L"emptyArray", NewArray());
    record->SetStruct(L"emptyRecord", NewRecord());
    record->SetUInt64(L"u64", 4294967295ull);
    record->SetUInt64(L"u64high", 0x100000005ull);
    record->SetUInt(L"u", 4000000000u);
    record->SetBool(L"b", TRUE);
    record->SetDouble(L"d", 0.5);
    record->SetInt64(L"skipped", 5);

    Json::Value value = StructDataToJsonValue(record);
    // Empty strings, null strings, empty arrays and empty records all become JSON null.
    EXPECT_TRUE(value["emptyText"].isNull());
    EXPECT_TRUE(value["nullText"].isNull());
    EXPECT_TRUE(value["emptyArray"].isNull());
    EXPECT_TRUE(value["emptyRecord"].isNull());
    // A UInt64 is written as its low 32 bits read as an int: 4294967295 gives -1 and 0x100000005
    // gives 5.
    EXPECT_EQ(-1, value["u64"].asInt());
    EXPECT_EQ(5, value["u64high"].asInt());
    EXPECT_EQ(4000000000u, value["u"].asUInt());
    EXPECT_TRUE(value["b"].asBool());
    EXPECT_EQ(0.5, value["d"].asDouble());
    // Int64 entries have no JSON form and are left out.
    EXPECT_FALSE(value.isMember("skipped"));

    // A record with no entries writes as null, which the styled text gives as "null" plus a
    // newline.
    EXPECT_TRUE(StructDataToJsonValue(NewRecord()).isNull());
    std::string text;
    EXPECT_EQ(S_OK, StructDataToJsonString(text, NewRecord()));
    EXPECT_EQ("null\n", text);
    // A null record is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, StructDataToJsonString(text, nullptr));
}

TEST(JsonBridgeWriteTest, ArraysKeepOrderAndEveryElementType)
{
    CComPtr<IDataStruct> child = NewRecord();
    child->SetInt(L"id", 9);
    CComPtr<IGeneralArray> inner = NewArray();
    inner->AddInt(1);
    CComPtr<IGeneralArray> array = NewArray();
    array->AddString(L"");
    array->AddInt(-3);
    array->AddUInt64(4294967295ull);
    array->AddStruct(child);
    array->AddStruct(NewRecord());
    array->AddBool(FALSE);
    array->AddUInt(3000000000u);
    array->AddDouble(1.25);
    array->AddArray(inner);
    array->AddInt64(7);  // no JSON form: left out
    CComPtr<IDataStruct> record = NewRecord();
    record->SetArray(L"list", array);

    const Json::Value list = StructDataToJsonValue(record)["list"];
    // Ten elements are added but nine are written because the Int64 is dropped; the remaining
    // order is kept.
    ASSERT_EQ(9u, list.size());
    EXPECT_EQ("", list[0].asString());
    EXPECT_EQ(-3, list[1].asInt());
    // The UInt64 element follows the same low-32-bit rule as in records.
    EXPECT_EQ(-1, list[2].asInt());
    EXPECT_EQ(9, list[3]["id"].asInt());
    // An empty struct becomes null inside arrays too.
    EXPECT_TRUE(list[4].isNull());
    EXPECT_FALSE(list[5].asBool());
    EXPECT_EQ(3000000000u, list[6].asUInt());
    EXPECT_EQ(1.25, list[7].asDouble());
    EXPECT_EQ(1, list[8][0].asInt());
}

TEST(JsonBridgeWriteTest, NonAsciiSurvivesBothDirectionsAsRawUtf8)
{
    // The emoji lies outside the Basic Multilingual Plane. It must survive as a UTF-16 surrogate
    // pair in the record and as raw UTF-8 on output.
    const std::string json = u8"{\"名字\":\"王老师 ✓ 😀\",\"tab\":\"a\\tb\\u0001\"}";
    CComPtr<IDataStruct> record = Parse(json);
    ASSERT_TRUE(record);
    EXPECT_EQ(L"王老师 ✓ 😀", StringOf(record, L"名字"));
    const std::string styled = Styled(record);
    EXPECT_EQ(u8"{\n   \"tab\" : \"a\\tb\\u0001\",\n   \"名字\" : \"王老师 ✓ 😀\"\n}\n", styled);
    // And back again to the same values.
    CComPtr<IDataStruct> again = Parse(styled);
    ASSERT_TRUE(again);
    EXPECT_EQ(L"王老师 ✓ 😀", StringOf(again, L"名字"));
    EXPECT_EQ(L"a\tb\x01", StringOf(again, L"tab"));
}

// For text without non-ASCII characters the layout is exactly jsoncpp's StyledWriter's.
TEST(JsonBridgeWriteTest, LayoutAgreesWithStyledWriter)
{
    const char* samples[] = {
        R"({"a":[1,2,3],"b":{"c":[{"d":1},{}],"e":[]},"f":"x\"y","g":1.5,"h":-7})",
        R"({"long":["aaaaaaaaaaaaaaaaaaaa","bbbbbbbbbbbbbbbbbbbb","cccccccccccccccccccc","dddddddddd"]})",
        R"({"nested":[[1,2],[3]],"objects":[{"a":{"b":{"c":null}}}],"z":true})",
        R"({"many":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]})",
    };
    for (const char* sample : samples) {
        SCOPED_TRACE(sample);
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::istringstream stream(sample);
        // Reads each sample with jsoncpp's own reader so that both writers get the same value.
        ASSERT_TRUE(Json::parseFromStream(builder, stream, &value, &errors));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // StyledWriter is deprecated in jsoncpp, so the warning is silenced only around its use as
        // the reference.
        Json::StyledWriter writer;
        EXPECT_EQ(writer.write(value), ToStyledUtf8String(value));
#pragma GCC diagnostic pop
    }
}

}  // namespace
