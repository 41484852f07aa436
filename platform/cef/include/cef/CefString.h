// The browser library's string: UTF-16 inside, made from and turned into UTF-8 or wide text.
#pragma once

#include <string>

class CefString {
public:
    CefString() = default;
    CefString(const std::wstring& text) : m_text(text) {}
    // A null pointer is taken as empty text.
    CefString(const wchar_t* text) : m_text(text ? text : L"") {}
    // UTF-8.
    CefString(const std::string& utf8) { FromString(utf8); }
    // Null is taken as empty; any other bytes are decoded as UTF-8 through FromString.
    CefString(const char* utf8) { FromString(utf8 ? std::string(utf8) : std::string()); }

    void FromString(const std::string& utf8);
    void FromWString(const std::wstring& text) { m_text = text; }
    std::string ToString() const;  // UTF-8
    const std::wstring& ToWString() const { return m_text; }
    // Returns a copy of the wide text, so a CefString can be passed wherever a std::wstring is
    // expected.
    operator std::wstring() const { return m_text; }

    // The pointer belongs to m_text and stays valid only until the string is changed or destroyed.
    const wchar_t* c_str() const { return m_text.c_str(); }
    size_t length() const { return m_text.length(); }
    bool empty() const { return m_text.empty(); }
    void clear() { m_text.clear(); }

    // Compares UTF-16 code units exactly, with no case folding.
    bool operator==(const CefString& other) const { return m_text == other.m_text; }
    bool operator!=(const CefString& other) const { return m_text != other.m_text; }

private:
    std::wstring m_text;
};
