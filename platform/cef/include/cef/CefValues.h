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
    // The address of the document that sent it: the frame whose link or script asked, also when
    // it sent another window to the bridge (empty for a message made by the program).
    CefString GetSourceUrl() const { return m_sourceUrl; }
    void SetSourceUrl(const CefString& url) { m_sourceUrl = url; }
    // Whether that document is the main frame's (the page itself, not a frame inside it).
    bool IsSourceMainFrame() const { return m_sourceMainFrame; }
    void SetSourceMainFrame(bool mainFrame) { m_sourceMainFrame = mainFrame; }

private:
    explicit CefProcessMessage(const CefString& name) : m_name(name), m_arguments(CefListValue::Create()) {}
    CefString m_name;
    CefString m_sourceUrl;
    bool m_sourceMainFrame = false;
    CefRefPtr<CefListValue> m_arguments;
    IMPLEMENT_REFCOUNTING(CefProcessMessage);
};
