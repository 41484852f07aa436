/*
 * Reads page addresses by plain text search, for the origin check of print messages, the
 * query-free form used in logs, and the error-page test.
 */
#include "UrlOrigin.h"

#include <cwctype>

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

}  // namespace

std::wstring UrlOrigin(const std::wstring& url)
{
    const size_t colon = url.find(L"://");
    if (colon == std::wstring::npos || colon == 0)
        return std::wstring();
    const std::wstring scheme = Lower(url.substr(0, colon));
    const size_t hostStart = colon + 3;
    const size_t hostEnd = url.find_first_of(L"/?#", hostStart);
    const std::wstring authority = Lower(url.substr(hostStart, hostEnd == std::wstring::npos ? std::wstring::npos
                                                                                             : hostEnd - hostStart));
    if (authority.empty() || authority.find(L'@') != std::wstring::npos)
        return std::wstring();
    std::wstring host = authority, port;
    const size_t portColon = authority.rfind(L':');
    // A colon followed by ']' belongs to a bracketed IPv6 host: "[::1]" keeps the port empty,
    // while "[::1]:8080" splits off "8080".
    if (portColon != std::wstring::npos && authority.find(L']', portColon) == std::wstring::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.empty())
        return std::wstring();
    for (wchar_t c : port)
        if (c < L'0' || c > L'9')
            return std::wstring();
    while (port.size() > 1 && port[0] == L'0')
        port.erase(0, 1);
    if (port.empty()) {
        if (scheme == L"http")
            port = L"80";
        else if (scheme == L"https")
            port = L"443";
        else
            return std::wstring();
    }
    return scheme + L"://" + host + L":" + port;
}

std::wstring UrlWithoutQuery(const std::wstring& url)
{
    return url.substr(0, url.find_first_of(L"?#"));
}

bool IsErrorPageUrl(const std::wstring& url)
{
    std::wstring path = Lower(UrlWithoutQuery(url));
    if (path.compare(0, 5, L"file:") != 0)
        return false;
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    const std::wstring tail = L"/html/404.html";
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
}
