// The https side of a download, over libcurl with the peer's certificate and name verified: the
// length the server announces and the body piece by piece.
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>

class TlsDownloadError : public std::runtime_error {
public:
    explicit TlsDownloadError(const std::string& text) : std::runtime_error(text) {}
};

// The Content-Length of a HEAD answer, 0 when there is none. Throws TlsDownloadError.
LONGLONG TlsAnnouncedLength(const std::string& url);

// Passes the body in pieces of at most 4096 bytes; a piece answered with false ends the transfer
// quietly. Throws TlsDownloadError when the transfer fails (an HTTP status of 400 or above
// included).
void TlsFetch(const std::string& url, const std::function<bool(const char* data, size_t length)>& piece);
