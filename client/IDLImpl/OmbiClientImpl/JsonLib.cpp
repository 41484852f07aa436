/*
 * Converts between JSON and the base library's records in both directions, and prints jsoncpp
 * values as styled UTF-8 text. Text enters through ParseAndConvert, which parses strictly and
 * hands the root to JsonValueToStructData. That function and JsonValueToArrayData call each other
 * for every nested object and array, and KindOfNumber picks the numeric setter. The way back runs
 * through StructToValue and ArrayDataToJsonValue, which recurse the same way;
 * StructDataToJsonString passes their result to StyledUtf8Writer. Partial records live in CComPtr
 * locals and are detached into the out parameter only after the last member succeeded, so an error
 * at any depth drops the whole tree.
 */
#include "JsonLib.h"

#include <limits.h>

#include <exception>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "AssertOut.h"
#include "XLog.h"

namespace {

// Source name given to every assertion this file emits.
const wchar_t kSourceFile[] = L"JsonLib";

// UTF-8 bytes (any length, NULs included) as a BSTR; invalid bytes become U+FFFD.
BSTR Utf8ToNewBstr(const char* text, size_t length)
{
    // An empty input still gets an allocated empty BSTR, so a null return means only that
    // conversion or allocation failed.
    if (length == 0)
        return SysAllocStringLen(L"", 0);
    // The first call only measures: it returns the number of UTF-16 units, for example 1 for the
    // two bytes of "é" and 2 for the four bytes of an emoji.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
    if (size <= 0)
        return nullptr;
    // SysAllocStringLen reserves size units plus a terminating NUL, and the second call fills them
    // in place; if allocation fails, the null BSTR is returned as it is.
    BSTR wide = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (wide)
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide, size);
    return wide;
}

// UTF-16 to UTF-8 with an explicit length, so embedded NULs survive. A null pointer, an empty
// input and a failed conversion all give an empty string, which callers cannot tell apart.
std::string WideToUtf8(const wchar_t* text, size_t length)
{
    std::string utf8;
    if (!text || length == 0)
        return utf8;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return utf8;
    // Sized to the exact byte count from the measuring call, for example 2 bytes for L"é", then
    // filled in place.
    utf8.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// The length comes from the BSTR's prefix, not from a terminator; a null BSTR has length 0 and
// yields an empty string.
std::string BstrToUtf8(BSTR text)
{
    return WideToUtf8(text, SysStringLen(text));
}

// The record types a JSON value maps to.
enum class NumberKind { Int, UInt, Double };

// Picks the narrowest setter that holds the number exactly. A signed value stays Int only within
// INT_MIN..INT_MAX, so -5 is Int and -3000000000 is Double. An unsigned one is Int up to INT_MAX
// and UInt up to UINT_MAX, so 100 is Int, 3000000000 is UInt and 5000000000 is Double. Real
// values, including whole ones such as 2.0, are always Double.
NumberKind KindOfNumber(const Json::Value& value)
{
    if (value.type() == Json::intValue) {
        const Json::LargestInt number = value.asLargestInt();
        return number >= INT_MIN && number <= INT_MAX ? NumberKind::Int : NumberKind::Double;
    }
    if (value.type() == Json::uintValue) {
        const Json::LargestUInt number = value.asLargestUInt();
        if (number <= static_cast<Json::LargestUInt>(INT_MAX))
            return NumberKind::Int;
        return number <= UINT_MAX ? NumberKind::UInt : NumberKind::Double;
    }
    return NumberKind::Double;
}

// getString hands out the raw byte range, so strings with embedded NULs convert whole. A value
// that is not a string gives an empty BSTR. A null result comes only from a failed conversion or
// allocation, which the callers report as E_OUTOFMEMORY.
CComBSTR StringOf(const Json::Value& value)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    CComBSTR text;
    if (value.getString(&begin, &end))
        text.Attach(Utf8ToNewBstr(begin, static_cast<size_t>(end - begin)));
    else
        text.Attach(SysAllocStringLen(L"", 0));
    return text;
}

// On success the caller owns one reference to the new object; the CComPtr callers release it on
// every early return.
HRESULT CreateRecord(IDataStruct** record)
{
    return QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(record));
}

HRESULT CreateArray(IGeneralArray** array)
{
    return QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(array));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// jsoncpp's original reader in strict mode: no comments, the root an object or an array.
bool ParseStrict(const std::string& json, Json::Value& root)
{
    // The third argument false tells the reader not to collect comments; strict mode rejects them
    // anyway.
    Json::Reader reader(Json::Features::strictMode());
    return reader.parse(json, root, false);
}
#pragma GCC diagnostic pop

// Shared body of the three text entry points; parseFailure is the log line for a syntax error, or
// null to log nothing.
HRESULT ParseAndConvert(const std::string& json, IDataStruct** out, const wchar_t* parseFailure)
{
    // A null out pointer is asserted and refused before anything is parsed.
    if (!out) {
        OMBI_ASSERT_OUT(kSourceFile, L"out", L"NULL out pointer");
        return E_POINTER;
    }
    *out = nullptr;
    try {
        Json::Value root;
        // Strict mode also accepts an array root. Such a root passes here and is refused one step
        // later, because JsonValueToStructData takes only objects.
        if (!ParseStrict(json, root)) {
            if (parseFailure)
                XLog(16, parseFailure);
            return E_FAIL;
        }
        // The converter has already asserted the cause of a failure at whatever depth it happened;
        // here every failure collapses to E_FAIL.
        const HRESULT hr = JsonValueToStructData(root, out);
        if (FAILED(hr)) {
            OMBI_ASSERT_OUT(kSourceFile, L"JsonValueToStructData", L"JSON not convertible to a record");
            return E_FAIL;
        }
        return S_OK;
    } catch (...) {
        OMBI_ASSERT_OUT(kSourceFile, L"exception", L"exception while converting JSON");
        if (*out) {
            (*out)->Release();
            *out = nullptr;
        }
        return E_FAIL;
    }
}

// StyledWriter's layout with raw UTF-8 text.
class StyledUtf8Writer {
public:
    // Clears the output, the indent and the measuring flag first, so one writer can write several
    // roots. For {"a":[1,2]} the result is "{", a line of three blanks followed by "a" : [ 1, 2 ],
    // then "}" on its own line and a final line feed.
    std::string Write(const Json::Value& root)
    {
        m_document.clear();
        m_indent.clear();
        m_addChildValues = false;
        WriteValue(root);
        m_document += '\n';
        return m_document;
    }

private:
    // Width against which a single-line array is measured. An array of 25 or more elements (25 * 3
    // = 75) is split over lines without being measured.
    static const unsigned kRightMargin = 74;
    static const unsigned kIndentSize = 3;

    static std::string Quote(const char* text, size_t length)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string quoted;
        quoted.reserve(length + 2);
        quoted += '"';
        for (size_t index = 0; index < length; ++index) {
            const unsigned char c = static_cast<unsigned char>(text[index]);
            switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (c < 0x20) {
                    quoted += "\\u00";
                    quoted += kHex[c >> 4];
                    quoted += kHex[c & 0x0f];
                } else {
                    quoted += static_cast<char>(c);
                }
            }
        }
        quoted += '"';
        return quoted;
    }

    // Every scalar goes through PushValue. The same code therefore either appends to the document
    // or, while an array is being measured, collects the child's text.
    void WriteValue(const Json::Value& value)
    {
        switch (value.type()) {
        case Json::nullValue:
            PushValue("null");
            break;
        case Json::intValue:
            PushValue(Json::valueToString(value.asLargestInt()));
            break;
        case Json::uintValue:
            PushValue(Json::valueToString(value.asLargestUInt()));
            break;
        case Json::realValue:
            PushValue(Json::valueToString(value.asDouble()));
            break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            PushValue(value.getString(&begin, &end) ? Quote(begin, static_cast<size_t>(end - begin)) : std::string());
            break;
        }
        case Json::booleanValue:
            PushValue(Json::valueToString(value.asBool()));
            break;
        case Json::arrayValue:
            WriteArray(value);
            break;
        case Json::objectValue:
            WriteObject(value);
            break;
        }
    }

    void WriteObject(const Json::Value& value)
    {
        // Each key goes on its own line at the inner indent. A nested object or array opens on the
        // key's line, because WriteIndent sees the blank that ends " : ".
        const Json::Value::Members members = value.getMemberNames();
        if (members.empty()) {
            PushValue("{}");
            return;
        }
        WriteWithIndent("{");
        Indent();
        for (size_t index = 0; index < members.size(); ++index) {
            const std::string& name = members[index];
            WriteWithIndent(Quote(name.data(), name.size()));
            m_document += " : ";
            WriteValue(value[name]);
            // No comma follows the last member; the closing brace then goes on a new line at the
            // outer indent.
            if (index + 1 < members.size())
                m_document += ',';
        }
        Unindent();
        WriteWithIndent("}");
    }

    void WriteArray(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        if (size == 0) {
            PushValue("[]");
            return;
        }
        // IsMultilineArray leaves every child rendered in m_childValues only when it measured the
        // array and found it too wide. Such children hold no non-empty container, so printing the
        // cached text needs no recursion.
        if (IsMultilineArray(value)) {
            WriteWithIndent("[");
            Indent();
            // Captured before the loop: in the other branch, nested arrays reuse and clear
            // m_childValues during the recursive WriteValue calls, so it cannot be consulted
            // again.
            const bool hasChildValues = !m_childValues.empty();
            for (Json::ArrayIndex index = 0; index < size; ++index) {
                if (hasChildValues) {
                    WriteWithIndent(m_childValues[index]);
                } else {
                    // Each element starts a new line at the inner indent. A nested container then
                    // opens on that same line, since its own WriteIndent sees the trailing blank
                    // of the indent just written.
                    WriteIndent();
                    WriteValue(value[index]);
                }
                if (index + 1 < size)
                    m_document += ',';
            }
            Unindent();
            WriteWithIndent("]");
        } else {
            // The single-line branch reads only the cached texts, which IsMultilineArray filled
            // while measuring.
            m_document += "[ ";
            for (Json::ArrayIndex index = 0; index < size; ++index) {
                if (index > 0)
                    m_document += ", ";
                m_document += m_childValues[index];
            }
            m_document += " ]";
        }
    }

    bool IsMultilineArray(const Json::Value& value)
    {
        const Json::ArrayIndex size = value.size();
        // An array of 25 or more elements is multiline at once. So is one holding any non-empty
        // object or array, which the loop below finds element by element, stopping at the first.
        bool multiline = size * 3 >= kRightMargin;
        m_childValues.clear();
        for (Json::ArrayIndex index = 0; index < size && !multiline; ++index) {
            const Json::Value& child = value[index];
            multiline = (child.isArray() || child.isObject()) && !child.empty();
        }
        if (!multiline) {
            m_childValues.reserve(size);
            m_addChildValues = true;
            // Estimated width: 4 for "[ " and " ]", 2 for each ", " separator, plus each rendered
            // child. ["ab", 7] gives 4 + 2 + 4 + 1 = 11, far below 74.
            size_t lineLength = 4 + (size - 1) * 2;
            for (Json::ArrayIndex index = 0; index < size; ++index) {
                // In measuring mode each child's text is pushed rather than written, so
                // m_childValues[index] exists right after the call; empty containers push "[]" or
                // "{}".
                WriteValue(value[index]);
                lineLength += m_childValues[index].length();
            }
            // The flag is dropped before returning, so WriteArray then writes the cached texts
            // into the document.
            m_addChildValues = false;
            multiline = lineLength >= kRightMargin;
        }
        return multiline;
    }

    void PushValue(const std::string& text)
    {
        if (m_addChildValues)
            m_childValues.push_back(text);
        else
            m_document += text;
    }

    void WriteIndent()
    {
        // A trailing blank means the text continues a line, as after " : " or an indent just
        // written, so nothing is added. Otherwise a new line is started unless one already is, and
        // the current indent follows. An empty document gets only the indent.
        if (!m_document.empty()) {
            const char last = m_document.back();
            if (last == ' ')
                return;
            if (last != '\n')
                m_document += '\n';
        }
        m_document += m_indent;
    }

    void WriteWithIndent(const std::string& text)
    {
        WriteIndent();
        m_document += text;
    }

    void Indent() { m_indent.append(kIndentSize, ' '); }
    // Assumes a matching earlier Indent; WriteObject and WriteArray always pair them.
    void Unindent() { m_indent.resize(m_indent.size() - kIndentSize); }

    // m_document is the output so far; m_indent holds three blanks per open level.
    std::string m_document;
    std::string m_indent;
    // Rendered texts of the array being measured; every nested measurement reuses and clears it.
    std::vector<std::string> m_childValues;
    // True only inside the measuring loop of IsMultilineArray.
    bool m_addChildValues = false;
};

}  // namespace

HRESULT JsonStringToStructData(const std::string& json, IDataStruct** out)
{
    // The text is taken as UTF-8 bytes as it stands, with no conversion before parsing.
    return ParseAndConvert(json, out, L"解析为Json结构失败");
}

HRESULT JsonStringToStructData(CStringA json, IDataStruct** out)
{
    // The CStringA's length, not a terminator, bounds the text, so embedded NULs reach the parser.
    // Its bytes are parsed as they are, without a code-page conversion.
    return ParseAndConvert(std::string(json.GetString(), static_cast<size_t>(json.GetLength())), out, nullptr);
}

HRESULT BstrToStructData(BSTR json, IDataStruct** out)
{
    std::string utf8;
    // A null BSTR skips the conversion and parses the empty string. That fails and is logged as a
    // parse failure.
    if (json && FAILED(QuarneBase::TransformWStringToUtf8String(json, utf8))) {
        // out is nulled here because ParseAndConvert, which would otherwise clear it, is not
        // reached.
        if (out)
            *out = nullptr;
        OMBI_ASSERT_OUT(kSourceFile, L"TransformWStringToUtf8String", L"text is not valid UTF-16");
        return E_FAIL;
    }
    return ParseAndConvert(utf8, out, L"将BSTR解析为Json结构失败");
}

// Fills one new record with one member per key. Nested objects and arrays are built completely by
// recursion before they are set on the parent.
HRESULT JsonValueToStructData(const Json::Value& value, IDataStruct** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<IDataStruct> record;
    if (FAILED(CreateRecord(&record)) || !record) {
        OMBI_ASSERT_OUT(kSourceFile, L"CreateObjectNative", L"cannot create a record");
        return E_FAIL;
    }
    if (!value.isObject()) {
        OMBI_ASSERT_OUT(kSourceFile, L"value.isObject()", L"JSON value is not an object");
        return E_FAIL;
    }
    for (Json::Value::const_iterator it = value.begin(); it != value.end(); ++it) {
        const char* nameEnd = nullptr;
        const char* name = it.memberName(&nameEnd);
        CComBSTR key;
        // memberName also gives an end pointer, so keys containing NUL bytes are converted whole.
        // A key whose conversion fails aborts the whole record.
        key.Attach(Utf8ToNewBstr(name, static_cast<size_t>(nameEnd - name)));
        if (!key) {
            OMBI_ASSERT_OUT(kSourceFile, L"key", L"cannot convert a key");
            return E_FAIL;
        }
        const Json::Value& member = *it;
        HRESULT hr = S_OK;
        switch (member.type()) {
        case Json::nullValue:
            hr = record->SetString(key, nullptr);
            break;
        case Json::stringValue: {
            CComBSTR text = StringOf(member);
            // E_OUTOFMEMORY stands for a string that could not be converted or allocated; it fails
            // the member like any setter error.
            hr = text ? record->SetString(key, text) : E_OUTOFMEMORY;
            break;
        }
        case Json::booleanValue:
            hr = record->SetBool(key, member.asBool() ? TRUE : FALSE);
            break;
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            switch (KindOfNumber(member)) {
            case NumberKind::Int:
                // KindOfNumber has already checked the LONG range, so the cast keeps the value.
                // UInt values are likewise at most UINT_MAX, which fits a ULONG.
                hr = record->SetInt(key, static_cast<LONG>(member.asLargestInt()));
                break;
            case NumberKind::UInt:
                hr = record->SetUInt(key, static_cast<ULONG>(member.asLargestUInt()));
                break;
            case NumberKind::Double:
                hr = record->SetDouble(key, member.asDouble());
                break;
            }
            break;
        case Json::objectValue: {
            CComPtr<IDataStruct> child;
            // A child that fails makes this call return E_FAIL at once. The child's own assertion
            // has named the cause, and the half-built parent is released with the CComPtr.
            if (FAILED(JsonValueToStructData(member, &child)))
                return E_FAIL;
            hr = record->SetStruct(key, child);
            break;
        }
        case Json::arrayValue: {
            CComPtr<IGeneralArray> child;
            if (FAILED(JsonValueToArrayData(member, &child)))
                return E_FAIL;
            hr = record->SetArray(key, child);
            break;
        }
        }
        // Any setter failure ends the conversion, and no partly filled record is handed out.
        if (FAILED(hr)) {
            OMBI_ASSERT_OUT(kSourceFile, L"Set", L"cannot set a record member");
            return E_FAIL;
        }
    }
    *out = record.Detach();
    return S_OK;
}

// Unlike JsonValueToStructData, this accepts a null value and gives an empty array, since a null
// value's size is 0.
HRESULT JsonValueToArrayData(const Json::Value& value, IGeneralArray** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<IGeneralArray> array;
    if (FAILED(CreateArray(&array)) || !array) {
        OMBI_ASSERT_OUT(kSourceFile, L"CreateObjectNative", L"cannot create an array");
        return E_FAIL;
    }
    if (!value.isArray() && !value.isNull()) {
        OMBI_ASSERT_OUT(kSourceFile, L"value.isArray()", L"JSON value is not an array");
        return E_FAIL;
    }
    // Elements are added in index order, with the same type rules as record members.
    for (Json::ArrayIndex index = 0; index < value.size(); ++index) {
        const Json::Value& element = value[index];
        HRESULT hr = S_OK;
        switch (element.type()) {
        case Json::nullValue:
            hr = array->AddString(nullptr);
            break;
        case Json::stringValue: {
            CComBSTR text = StringOf(element);
            hr = text ? array->AddString(text) : E_OUTOFMEMORY;
            break;
        }
        case Json::booleanValue:
            hr = array->AddBool(element.asBool() ? TRUE : FALSE);
            break;
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            switch (KindOfNumber(element)) {
            case NumberKind::Int:
                hr = array->AddInt(static_cast<LONG>(element.asLargestInt()));
                break;
            case NumberKind::UInt:
                hr = array->AddUInt(static_cast<ULONG>(element.asLargestUInt()));
                break;
            case NumberKind::Double:
                hr = array->AddDouble(element.asDouble());
                break;
            }
            break;
        case Json::objectValue: {
            CComPtr<IDataStruct> child;
            if (FAILED(JsonValueToStructData(element, &child)))
                return E_FAIL;
            hr = array->AddStruct(child);
            break;
        }
        case Json::arrayValue: {
            CComPtr<IGeneralArray> child;
            if (FAILED(JsonValueToArrayData(element, &child)))
                return E_FAIL;
            hr = array->AddArray(child);
            break;
        }
        }
        if (FAILED(hr)) {
            OMBI_ASSERT_OUT(kSourceFile, L"Add", L"cannot add an array element");
            return E_FAIL;
        }
    }
    *out = array.Detach();
    return S_OK;
}

namespace {

// Starts from a null value. A null record, a failed count and a record with no members all return
// it, which is how an empty child record is written as null.
Json::Value StructToValue(IDataStruct* record)
{
    Json::Value value;
    ULONG count = 0;
    if (!record || FAILED(record->GetCount(&count)))
        return value;
    for (ULONG index = 0; index < count; ++index) {
        CComBSTR key;
        ULONG type = 0;
        // An entry whose name or type cannot be read is skipped; the walk goes on.
        if (FAILED(record->GetName(index, &key)) || FAILED(record->GetType(key, &type)))
            continue;
        const std::string name = BstrToUtf8(key);
        switch (type) {
        case QuarneBase::DataTypeString: {
            CComBSTR text;
            if (SUCCEEDED(record->GetString(key, &text))) {
                if (text.Length() == 0)
                    value[name] = Json::Value();
                else
                    value[name] = Json::Value(BstrToUtf8(text));
            }
            break;
        }
        case QuarneBase::DataTypeInt: {
            LONG number = 0;
            if (SUCCEEDED(record->GetInt(key, &number)))
                value[name] = Json::Value(static_cast<Json::Int>(number));
            break;
        }
        case QuarneBase::DataTypeUInt64: {
            ULONGLONG number = 0;
            if (SUCCEEDED(record->GetUInt64(key, &number)))
                value[name] = Json::Value(static_cast<Json::Int>(static_cast<UINT32>(number)));
            break;
        }
        case QuarneBase::DataTypeStruct: {
            CComPtr<IDataStruct> child;
            // Unlike the other types, an unreadable child record stops the walk, so members after
            // it are missing from the returned value.
            if (FAILED(record->GetStruct(key, &child)) || !child) {
                OMBI_ASSERT_OUT(kSourceFile, L"GetStruct", L"cannot read a child record");
                return value;
            }
            value[name] = StructToValue(child);
            break;
        }
        case QuarneBase::DataTypeBool: {
            BOOL flag = FALSE;
            if (SUCCEEDED(record->GetBool(key, &flag)))
                value[name] = Json::Value(flag != FALSE);
            break;
        }
        case QuarneBase::DataTypeUInt: {
            ULONG number = 0;
            if (SUCCEEDED(record->GetUInt(key, &number)))
                value[name] = Json::Value(static_cast<Json::UInt>(number));
            break;
        }
        case QuarneBase::DataTypeDouble: {
            double number = 0;
            if (SUCCEEDED(record->GetDouble(key, &number)))
                value[name] = Json::Value(number);
            break;
        }
        case QuarneBase::DataTypeArray: {
            CComPtr<IGeneralArray> child;
            if (SUCCEEDED(record->GetArray(key, &child)) && child)
                ArrayDataToJsonValue(child, value[name]);
            break;
        }
        default:
            break;
        }
    }
    return value;
}

}  // namespace

// Any std::exception from the walk is logged at level 64 and turned into a null value.
Json::Value StructDataToJsonValue(IDataStruct* record)
{
    try {
        return StructToValue(record);
    } catch (const std::exception& error) {
        XLog(64, L"StructDataToJsonString exception %hs.\n", error.what());
        return Json::Value();
    }
}

// Appends to out without clearing it, so callers pass a fresh value. An unreadable array, or one
// with no elements, leaves out as it was.
void ArrayDataToJsonValue(IGeneralArray* array, Json::Value& out)
{
    ULONG count = 0;
    if (!array || FAILED(array->GetCount(&count)))
        return;
    for (ULONG index = 0; index < count; ++index) {
        ULONG type = 0;
        if (FAILED(array->GetType(index, &type)))
            continue;
        switch (type) {
        case QuarneBase::DataTypeString: {
            CComBSTR text;
            if (SUCCEEDED(array->GetString(index, &text)))
                out.append(Json::Value(BstrToUtf8(text)));
            break;
        }
        case QuarneBase::DataTypeInt: {
            LONG number = 0;
            if (SUCCEEDED(array->GetInt(index, &number)))
                out.append(Json::Value(static_cast<Json::Int>(number)));
            break;
        }
        case QuarneBase::DataTypeUInt64: {
            ULONGLONG number = 0;
            if (SUCCEEDED(array->GetUInt64(index, &number)))
                out.append(Json::Value(static_cast<Json::Int>(static_cast<UINT32>(number))));
            break;
        }
        case QuarneBase::DataTypeStruct: {
            CComPtr<IDataStruct> child;
            if (SUCCEEDED(array->GetStruct(index, &child)) && child)
                out.append(StructToValue(child));
            break;
        }
        case QuarneBase::DataTypeBool: {
            BOOL flag = FALSE;
            if (SUCCEEDED(array->GetBool(index, &flag)))
                out.append(Json::Value(flag != FALSE));
            break;
        }
        case QuarneBase::DataTypeUInt: {
            ULONG number = 0;
            if (SUCCEEDED(array->GetUInt(index, &number)))
                out.append(Json::Value(static_cast<Json::UInt>(number)));
            break;
        }
        case QuarneBase::DataTypeDouble: {
            // Written like a double member, so that no number of an array is lost.
            double number = 0;
            if (SUCCEEDED(array->GetDouble(index, &number)))
                out.append(Json::Value(number));
            break;
        }
        case QuarneBase::DataTypeArray: {
            CComPtr<IGeneralArray> child;
            if (SUCCEEDED(array->GetArray(index, &child)) && child) {
                // Each nested array gets a fresh value, so an empty one is appended as null.
                Json::Value nested;
                ArrayDataToJsonValue(child, nested);
                out.append(nested);
            }
            break;
        }
        default:
            break;
        }
    }
}

// out is assigned only when both the conversion and the writing succeed; on an exception it keeps
// its old content.
HRESULT StructDataToJsonString(std::string& out, IDataStruct* record)
{
    if (!record) {
        OMBI_ASSERT_OUT(kSourceFile, L"record", L"StructDataToJsonString: NULL record");
        return E_INVALIDARG;
    }
    try {
        out = ToStyledUtf8String(StructToValue(record));
        return S_OK;
    } catch (const std::exception& error) {
        XLog(64, L"StructDataToJsonString exception %hs.\n", error.what());
        return E_FAIL;
    }
}

std::string ToStyledUtf8String(const Json::Value& value)
{
    // A fresh writer per call, so no layout state carries over between values.
    return StyledUtf8Writer().Write(value);
}
