// Small readings of a page address for the browser client.
#pragma once

#include <string>

// "scheme://host:port" in lower case, the port written out (80 for http, 443 for https); empty
// for an address that has no host or names a user.
std::wstring UrlOrigin(const std::wstring& url);

// The address without its query and fragment (the query of the start page carries a ticket).
std::wstring UrlWithoutQuery(const std::wstring& url);

// Whether url is the file address of the program folder's error page "html/404.html".
bool IsErrorPageUrl(const std::wstring& url);
