/*
 * Turns a parameter record into JSON by walking it recursively, with AppendRecord and AppendArray
 * both going through the AppendValue template, which reads each entry by its type code and appends
 * to one growing string. An entry of an unknown type is removed by cutting the string back to an
 * offset saved before it, and a record or array with no written entry is cut back to its start and
 * becomes null. Nesting is bounded by kMaxDepth. WriteCompactJson clears the text on any failure
 * and maps std::bad_alloc to E_OUTOFMEMORY.
 */
#include "JsonWriter.h"

#include <math.h>
#include <stdio.h>

#include "UrlText.h"

namespace Cobrel {

namespace {

using namespace QuarneBase;

// The top record has depth 0 and each child adds one, so a record or array at depth 65 fails with
// E_INVALIDARG.
constexpr int kMaxDepth = 64;

// Owns a BSTR filled through a getter's out parameter and frees it at scope end; operator& hands
// out the inner slot so the object can be passed where a BSTR* is asked for.
class Bstr {
public:
    Bstr() = default;
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR* operator&() { return &m_text; }
    BSTR get() const { return m_text; }

private:
    BSTR m_text = nullptr;
};

// Holds an interface pointer filled through an out parameter and releases it at scope end; as with
// Bstr, & yields the slot and not the object's address.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref()
    {
        if (m_object)
            m_object->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** operator&() { return &m_object; }
    T* get() const { return m_object; }

private:
    T* m_object = nullptr;
};

void AppendString(const std::string& utf8, std::string& out)
{
    out += '"';
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// A null BSTR is always null; an empty one is null only for record members, so an empty array
// element stays "".
HRESULT AppendText(BSTR text, bool emptyIsNull, std::string& out)
{
    if (!text || (emptyIsNull && !SysStringLen(text))) {
        out += "null";
        return S_OK;
    }
    std::string utf8;
    if (!ToUtf8(text, utf8))
        return E_INVALIDARG;
    AppendString(utf8, out);
    return S_OK;
}

// JSON has no NaN or infinity, so those become null; 17 significant digits are enough to read the
// same double back.
void AppendDouble(double value, std::string& out)
{
    if (!isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    snprintf(text, sizeof(text), "%.17g", value);
    out += text;
}

HRESULT AppendRecord(IDataStruct* record, int depth, std::string& out);
HRESULT AppendArray(IGeneralArray* array, int depth, std::string& out);

// One value of the given type code; false in written when the type is not written at all.
template <class Source, class Key>
HRESULT AppendValue(Source* source, Key key, ULONG type, bool member, int depth, std::string& out, bool& written)
{
    written = true;
    HRESULT result = S_OK;
    char number[32];
    switch (type) {
    case DataTypeBool: {
        BOOL value = FALSE;
        if (SUCCEEDED(result = source->GetBool(key, &value)))
            out += value ? "true" : "false";
        return result;
    }
    case DataTypeInt: {
        LONG value = 0;
        if (SUCCEEDED(result = source->GetInt(key, &value))) {
            snprintf(number, sizeof(number), "%ld", static_cast<long>(value));
            out += number;
        }
        return result;
    }
    case DataTypeUInt: {
        ULONG value = 0;
        if (SUCCEEDED(result = source->GetUInt(key, &value))) {
            snprintf(number, sizeof(number), "%lu", static_cast<unsigned long>(value));
            out += number;
        }
        return result;
    }
    case DataTypeUInt64: {
        ULONGLONG value = 0;
        if (SUCCEEDED(result = source->GetUInt64(key, &value))) {
            // Only the low 32 bits are kept and read as signed, e.g. 0xFFFFFFFF gives -1 and
            // 0x100000005 gives 5.
            snprintf(number, sizeof(number), "%ld", static_cast<long>(static_cast<LONG>(value & 0xffffffffu)));
            out += number;
        }
        return result;
    }
    case DataTypeDouble: {
        double value = 0;
        if (SUCCEEDED(result = source->GetDouble(key, &value)))
            AppendDouble(value, out);
        return result;
    }
    case DataTypeString: {
        Bstr value;
        if (SUCCEEDED(result = source->GetString(key, &value)))
            result = AppendText(value.get(), member, out);
        return result;
    }
    case DataTypeStruct: {
        Ref<IDataStruct> child;
        if (SUCCEEDED(result = source->GetStruct(key, &child)))
            result = AppendRecord(child.get(), depth + 1, out);
        return result;
    }
    case DataTypeArray: {
        Ref<IGeneralArray> child;
        if (SUCCEEDED(result = source->GetArray(key, &child)))
            result = AppendArray(child.get(), depth + 1, out);
        return result;
    }
    // An unknown type is not a failure: written is false, and the caller removes the key it has
    // already appended.
    default:
        written = false;
        return S_OK;
    }
}

HRESULT AppendRecord(IDataStruct* record, int depth, std::string& out)
{
    if (!record || depth > kMaxDepth)
        return E_INVALIDARG;
    ULONG count = 0;
    HRESULT result = record->GetCount(&count);
    if (FAILED(result))
        return result;
    // Saved so an object that ends with no written member can be replaced by null.
    const size_t start = out.size();
    out += '{';
    bool any = false;
    for (ULONG index = 0; index < count; ++index) {
        Bstr key;
        ULONG type = 0;
        if (FAILED(result = record->GetName(index, &key)) || FAILED(result = record->GetType(key.get(), &type)))
            return result;
        std::string name;
        if (!ToUtf8(key.get(), name))
            return E_INVALIDARG;
        // The saved offset is taken before the comma, so dropping an entry also drops its
        // separator.
        const size_t before = out.size();
        if (any)
            out += ',';
        AppendString(name, out);
        out += ':';
        bool written = false;
        if (FAILED(result = AppendValue(record, key.get(), type, true, depth, out, written)))
            return result;
        if (written)
            any = true;
        else
            out.resize(before);
    }
    if (any) {
        out += '}';
    } else {
        out.resize(start);
        out += "null";
    }
    return S_OK;
}

HRESULT AppendArray(IGeneralArray* array, int depth, std::string& out)
{
    if (!array || depth > kMaxDepth)
        return E_INVALIDARG;
    ULONG count = 0;
    HRESULT result = array->GetCount(&count);
    if (FAILED(result))
        return result;
    const size_t start = out.size();
    out += '[';
    bool any = false;
    // Elements have no key, so only the type is read, and an element is dropped exactly as a
    // record member is.
    for (ULONG index = 0; index < count; ++index) {
        ULONG type = 0;
        if (FAILED(result = array->GetType(index, &type)))
            return result;
        const size_t before = out.size();
        if (any)
            out += ',';
        bool written = false;
        if (FAILED(result = AppendValue(array, index, type, false, depth, out, written)))
            return result;
        if (written)
            any = true;
        else
            out.resize(before);
    }
    if (any) {
        out += ']';
    } else {
        out.resize(start);
        out += "null";
    }
    return S_OK;
}

}  // namespace

// The top record must be non-null; one with no written member yields the text null.
HRESULT WriteCompactJson(IDataStruct* record, std::string& json)
{
    json.clear();
    try {
        const HRESULT result = AppendRecord(record, 0, json);
        if (FAILED(result))
            json.clear();
        return result;
    } catch (const std::bad_alloc&) {
        json.clear();
        return E_OUTOFMEMORY;
    }
}

}  // namespace Cobrel
