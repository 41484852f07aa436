// Checks the server certificate of a TLS connection against the Windows trust store: a chain to a
// trusted root, usable for server authentication, issued to the host name. Schannel does this by
// itself on Windows but not everywhere, so every https transfer of the library also checks here.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

// True when the certificate (with the intermediates of its store) verifies for host. Revocation
// is not asked.
bool VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host);

// For a libcurl easy handle whose connection is up: true when the connection is not TLS or its
// peer verifies for the host of the handle's current URL.
bool VerifyCurlPeer(void* curl);
