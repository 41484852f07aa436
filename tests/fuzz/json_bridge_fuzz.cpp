// The JSON bridge on platform answers damaged in every way a broken proxy or a half-sent answer
// can damage them: truncated, nested deeply, numbers beyond every range, values of the wrong
// type, invalid UTF-8, NULs and very long strings. Each answer either becomes a record that
// writes back as JSON, or fails without a record; an answer is taken only when it is a JSON
// object, and nothing throws.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include <json/json.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "IDLImpl/OmbiClientImpl/JsonLib.h"
#include "Mutator.h"

namespace {

// Answers as the platform gives them.
const std::vector<std::string> kAnswers = {
    R"({"success":true,"errorCode":0,"message":"ok","data":[{"id":31,"title":"期中考试 数学"},{"id":32,"title":"Unit 4 quiz"}]})",
    R"({"success":true,"errorCode":0,"message":"创建成功","data":{"id":1024,"accessUrl":"https://example.invalid/plan/1024"}})",
    R"({"success":true,"errorCode":0,"message":"","data":[{"id":5,"name":"plan","schoolId":3,"createdBy":7,"createdOn":1700000000000,"accessUrl":null,"wayOfCheck":1}]})",
    R"({"success":false,"errorCode":401,"message":"ticket expired","data":null})",
    R"({"id":1,"page":{"n":2,"rate":0.75,"big":4294967295,"neg":-2147483648},"tags":["a",true,null,1.5e3,[]]})",
};

// Damage that knows JSON: a value replaced by one of another type or beyond every range, or the
// whole answer nested deeply.
std::string DamageJson(Mutator& mutator, const std::string& text)
{
    switch (mutator.Below(4)) {
    case 0: {
        const size_t depth = mutator.Pick<size_t>({10, 999, 1000, 1001, 5000, 100000});
        const bool arrays = mutator.OneIn(2);
        std::string nested;
        for (size_t level = 0; level < depth; ++level)
            nested += arrays ? "[" : "{\"a\":";
        nested += text;
        for (size_t level = 0; level < depth; ++level)
            nested += arrays ? "]" : "}";
        return arrays ? "{\"deep\":" + nested + "}" : nested;
    }
    case 1:
    case 2: {
        // The value after a ":".
        size_t colon = text.find(':', mutator.Below(text.size()));
        if (colon == std::string::npos)
            colon = text.find(':');
        if (colon == std::string::npos)
            return text;
        size_t end = colon + 1;
        while (end < text.size() && text[end] != ',' && text[end] != '}' && text[end] != ']')
            ++end;
        const std::string value = mutator.Pick<std::string>(
            {"1e999999", "-1e999999", "99999999999999999999999999", "-9223372036854775809", "18446744073709551616",
             "2147483648", "4294967296", "-2147483649", "0.0000000000000000000000001", "1e-400", "-0", "[]", "{}",
             "\"text\"", "true", "null", "\"\\u0000\"", "\"\\ud800\"", "\"\\udfff\\ud800\"",
             "\"" + std::string(mutator.Between(70000, 400000), 'x') + "\"", "NaN", "Infinity", "01", "1.", "+1",
             "0x10"});
        return text.substr(0, colon + 1) + value + text.substr(end);
    }
    default:
        return mutator.Damage(text);
    }
}

// What the bridge must agree with: strict JSON whose root is an object. Text after the object is
// left alone, as the bridge's reader leaves it. This reader also takes a "+" before a number,
// which the bridge rightly refuses; such refusals are only counted.
bool IsJsonObject(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["failIfExtra"] = false;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject();
    } catch (const std::exception&) {
        return false;
    }
}

TEST(JsonBridgeFuzz, DamagedAnswersBecomeRecordsOrFailures)
{
    const unsigned seed = FuzzSeed(20261214);
    Mutator mutator(seed);
    FuzzTally tally{"JSON bridge"};
    int disagreements = 0;
    const DWORD start = GetTickCount();
    for (int index = 0, count = FuzzCount(800); index < count; ++index) {
        const std::string& answer = mutator.Pick(kAnswers);
        const std::string text = mutator.OneIn(2) ? DamageJson(mutator, answer) : mutator.Damage(answer);
        const bool viaBstr = mutator.OneIn(3);
        ++tally.cases;
        const DWORD began = GetTickCount();
        HRESULT hr = E_UNEXPECTED;
        CComPtr<IDataStruct> record;
        try {
            if (viaBstr) {
                // Text that came in as UTF-16; invalid bytes became U+FFFD on the way.
                const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
                std::wstring wide(static_cast<size_t>(size), L'\0');
                if (size)
                    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
                CComBSTR bstr(static_cast<int>(wide.size()), wide.data());
                hr = BstrToStructData(bstr, &record);
            } else {
                hr = JsonStringToStructData(text, &record);
            }
            if (SUCCEEDED(hr) && record) {
                std::string written;
                EXPECT_EQ(S_OK, StructDataToJsonString(written, record));
                EXPECT_TRUE(IsJsonObject(written) || written == "null\n") << written.substr(0, 200);
            }
        } catch (...) {
            ++tally.exceptions;
        }
        if (GetTickCount() - began > 2000)
            ++tally.slow;
        if (SUCCEEDED(hr)) {
            ++tally.accepted;
            if (!record)
                ++tally.wrongSuccesses;
        } else {
            EXPECT_FALSE(record) << "a failure left a record";
        }
        // Text read through UTF-16 had its invalid bytes replaced first, so only the direct path
        // is held to the strict reader.
        if (!viaBstr && SUCCEEDED(hr) != IsJsonObject(text)) {
            if (SUCCEEDED(hr))
                ++tally.wrongSuccesses;
            else
                ++disagreements;
            if (tally.wrongSuccesses + disagreements <= 5)
                printf("  case %d (seed %u) %s: %s\n", index, seed, SUCCEEDED(hr) ? "taken" : "refused",
                       text.substr(0, 160).c_str());
        }
    }
    tally.milliseconds = GetTickCount() - start;
    tally.Print();
    printf("  valid objects refused: %d\n", disagreements);
    EXPECT_EQ(0, tally.exceptions);
    EXPECT_EQ(0, tally.slow);
    EXPECT_EQ(0, tally.wrongSuccesses);
}

}  // namespace
