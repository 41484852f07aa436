// A message between the page process and the program, and its argument list.
#pragma once

#include <string>
#include <vector>

#include "cef/CefBase.h"
#include "cef/CefString.h"
#include "cef/CefTypes.h"

class CefListValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefListValue> Create();

    size_t GetSize() const { return m_values.size(); }
    bool SetSize(size_t size);
    CefValueType GetType(size_t index) const;
    // The text of a string entry; empty for an entry of another type.
    CefString GetString(size_t index) const;
    int GetInt(size_t index) const;
    bool SetString(size_t index, const CefString& value);
    bool SetInt(size_t index, int value);

private:
    struct Value {
        CefValueType type = VTYPE_NULL;
        CefString text;
        int number = 0;
    };
    std::vector<Value> m_values;
    IMPLEMENT_REFCOUNTING(CefListValue);
};

class CefProcessMessage : public CefBaseRefCounted {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name);

    CefString GetName() const { return m_name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return m_arguments; }
    // The address of the page frame that sent it (empty for a message made by the program).
    CefString GetSourceUrl() const { return m_sourceUrl; }
    void SetSourceUrl(const CefString& url) { m_sourceUrl = url; }

private:
    explicit CefProcessMessage(const CefString& name) : m_name(name), m_arguments(CefListValue::Create()) {}
    CefString m_name;
    CefString m_sourceUrl;
    CefRefPtr<CefListValue> m_arguments;
    IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
