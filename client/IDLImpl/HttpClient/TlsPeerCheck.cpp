// libcurl wants the sockets header ahead of windows.h.
#include <winsock2.h>

#include "TlsPeerCheck.h"

#define SECURITY_WIN32
#include <schannel.h>
#include <security.h>

#include <curl/curl.h>

namespace {

struct ChainContext {
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ~ChainContext()
    {
        if (chain)
            CertFreeCertificateChain(chain);
    }
};

struct CertificateContext {
    PCCERT_CONTEXT certificate = nullptr;
    ~CertificateContext()
    {
        if (certificate)
            CertFreeCertificateContext(certificate);
    }
};

struct CurlUrl {
    // curl_url() may give NULL; CurrentHost checks for that before use.
    CURLU* url = curl_url();
    ~CurlUrl() { curl_url_cleanup(url); }
};

std::wstring Widen(const char* text)
{
    std::wstring wide;
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // size counts the terminator, so 1 means an empty text and 0 a failed conversion; both give an
    // empty string.
    if (size > 1) {
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], size);
        wide.resize(static_cast<size_t>(size - 1));
    }
    return wide;
}

// The host of the URL that the handle is working on.
std::wstring CurrentHost(CURL* curl)
{
    char* effective = nullptr;
    // The effective URL follows redirects, so the name checked is that of the server actually
    // connected.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
        return std::wstring();
    CurlUrl url;
    char* host = nullptr;
    if (!url.url || curl_url_set(url.url, CURLUPART_URL, effective, 0) != CURLUE_OK ||
        curl_url_get(url.url, CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return std::wstring();
    std::wstring wide = Widen(host);
    curl_free(host);
    return wide;
}

}  // namespace

bool VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& host)
{
    // An empty host, which CurrentHost gives on any failure, always fails the check.
    if (!certificate || host.empty())
        return false;
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    ChainContext context;
    // The certificate's own store supplies the intermediates the server sent. The chain must lead
    // to a trusted root and allow server authentication.
    if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                 &context.chain) ||
        !context.chain)
        return false;
    // Revocation is not asked for, so its status does not count.
    const DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    if ((context.chain->TrustStatus.dwErrorStatus & ~ignored) != CERT_TRUST_NO_ERROR)
        return false;

    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policyPara = {};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The SSL policy matches the certificate's names against host. A mismatch shows in
    // status.dwError, not in the return value.
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, context.chain, &policyPara, &status) &&
           status.dwError == 0;
}

bool VerifyCurlPeer(void* handle)
{
    CURL* curl = static_cast<CURL*>(handle);
    char* scheme = nullptr;
    // A handle whose scheme cannot be read is refused.
    if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme)
        return false;
    // Plain http has no certificate to check and passes.
    if (_stricmp(scheme, "https") != 0)
        return true;
    curl_tlssessioninfo* session = nullptr;
    // Any TLS backend other than Schannel, or a missing session, is refused, so https passes here
    // only over Schannel.
    if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals)
        return false;
    CertificateContext peer;
    // internals is used as the Schannel security context; the certificate it yields is freed by
    // CertificateContext.
    if (QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals), SECPKG_ATTR_REMOTE_CERT_CONTEXT,
                                &peer.certificate) != SEC_E_OK)
        return false;
    return VerifyServerCertificate(peer.certificate, CurrentHost(curl));
}
