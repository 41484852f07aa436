/*
 * Converts CefString's wide text to and from UTF-8 with the Windows conversion calls. Each
 * direction first measures the result and then fills it; empty input or a failed measure gives
 * empty text.
 */
#include "cef/CefString.h"

#include <windows.h>

void CefString::FromString(const std::string& utf8)
{
    m_text.clear();
    if (utf8.empty())
        return;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return;
    m_text.resize(n);
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &m_text[0], n);
}

std::string CefString::ToString() const
{
    if (m_text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, m_text.data(), static_cast<int>(m_text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, m_text.data(), static_cast<int>(m_text.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}
