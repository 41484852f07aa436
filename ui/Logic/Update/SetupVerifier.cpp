/*
 * Verifies a setup file's Authenticode signature while holding the file open with read-only
 * sharing. Verify opens the file and runs WinVerifyTrust on that handle. It then reads the
 * signer's name, rechecks the chain from the same state data, closes that state and compares the
 * signer with the expected publisher. The handle stays in m_file only on success. Detach hands it
 * to the caller, while Release or the destructor closes it.
 */
#include "Update/SetupVerifier.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace {

// The signing certificate's subject name, as the system shows it ("issued to").
std::wstring SignerName(HANDLE stateData)
{
    // Follows the first signer to the first certificate of its chain; any missing link gives an
    // empty name.
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!certificate || !certificate->pCert)
        return std::wstring();
    // The first call gives the length with its terminator, so a length of 1 means an empty name.
    const DWORD length = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::vector<wchar_t> name(length);
    CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
    return std::wstring(name.data());
}

// The signer's certificate chain must end in a root this machine trusts. The trust provider of
// some systems accepts a chain that stops short of any root or ends in an unknown one, so the
// chain it built is checked here as well.
LONG CheckSignerChain(HANDLE stateData, bool checkRevocation)
{
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(stateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    PCCERT_CHAIN_CONTEXT chain = signer ? signer->pChainContext : nullptr;
    if (!chain || chain->cChain == 0)
        return CERT_E_CHAINING;
    // With revocation off, an unknown or offline revocation status is not an error; every other
    // chain error still is.
    DWORD errors = chain->TrustStatus.dwErrorStatus;
    if (!checkRevocation)
        errors &= ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
    // An untrusted root and a partial chain get their own codes; any other remaining flag becomes
    // TRUST_E_FAIL.
    if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT)
        return CERT_E_UNTRUSTEDROOT;
    if (errors & CERT_TRUST_IS_PARTIAL_CHAIN)
        return CERT_E_CHAINING;
    if (errors != CERT_TRUST_NO_ERROR)
        return TRUST_E_FAIL;
    CERT_CHAIN_POLICY_PARA para = {};
    para.cbSize = sizeof(para);
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The base chain policy is checked last, and its dwError, 0 on success, becomes the result.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain, &para, &status))
        return CERT_E_CHAINING;
    return static_cast<LONG>(status.dwError);
}

}  // namespace

bool CSetupVerifier::Verify(const std::wstring& path, const Options& options)
{
    // A handle left from an earlier call is closed and the old signer cleared, so a failed call
    // leaves neither behind.
    Release();
    m_signer.clear();

    // Others may read the file while it is held, never change, rename or delete it.
    m_file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_result = HRESULT_FROM_WIN32(GetLastError());
        return false;
    }

    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    // Passing the open handle makes the provider check the very file that stays locked.
    file.hFile = m_file;

    WINTRUST_DATA trust = {};
    trust.cbStruct = sizeof(trust);
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = options.checkRevocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    // The | binds to the second branch only: with revocation off, the provider is told not to
    // check revocation and to use only cached URL retrieval.
    trust.dwProvFlags = options.checkRevocation ? WTD_REVOCATION_CHECK_CHAIN
                                                : WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    m_result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    // The signer name is read even when the trust result failed, so GetSigner can still report it;
    // the chain recheck runs only after a pass.
    if (trust.hWVTStateData) {
        m_signer = SignerName(trust.hWVTStateData);
        if (m_result == 0)
            m_result = CheckSignerChain(trust.hWVTStateData, options.checkRevocation);
    }
    // The state data is freed by a second call with WTD_STATEACTION_CLOSE, which must come after
    // every read of it above.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);

    // An empty publisher never matches, so a Verify without one always ends with kWrongPublisher.
    if (m_result == 0 && (options.publisher.empty() || m_signer != options.publisher))
        m_result = kWrongPublisher;
    if (m_result != 0) {
        Release();
        return false;
    }
    return true;
}

HANDLE CSetupVerifier::Detach()
{
    // The invalid value becomes null, and ownership is given up, so a later Release closes
    // nothing.
    HANDLE file = m_file == INVALID_HANDLE_VALUE ? nullptr : m_file;
    m_file = INVALID_HANDLE_VALUE;
    return file;
}

void CSetupVerifier::Release()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}
