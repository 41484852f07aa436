// Checks a downloaded setup program before it runs: the file is opened so that nobody can write,
// rename or delete it, its Authenticode signature is verified by the system's trust provider
// (intact signature, a chain that ends in a trusted root, an image unchanged since signing), and
// the signer must be the expected publisher. The file stays locked until Release, so that what
// is started afterwards is the file that was checked.
#pragma once

#include <windows.h>

#include <string>

class CSetupVerifier {
public:
    struct Options {
        // The subject name the signing certificate must carry.
        std::wstring publisher;
        // Revocation checking of the whole chain; off, nothing is fetched from the network.
        bool checkRevocation = false;
    };

    CSetupVerifier() = default;
    ~CSetupVerifier() { Release(); }
    CSetupVerifier(const CSetupVerifier&) = delete;
    CSetupVerifier& operator=(const CSetupVerifier&) = delete;

    // Opens and verifies the file; true when it may be run. Afterwards Result() says why not.
    bool Verify(const std::wstring& path, const Options& options);

    // 0 when the file may run; otherwise the file's open error as an HRESULT, the trust
    // provider's result, or kWrongPublisher.
    LONG GetResult() const { return m_result; }
    // The subject name of the signing certificate, when a signature was read.
    const std::wstring& GetSigner() const { return m_signer; }
    // Hands over the locked file's handle (the caller closes it); null when none.
    HANDLE Detach();
    void Release();

    // The result given for a good signature by another publisher.
    static const LONG kWrongPublisher = static_cast<LONG>(0x800B010FL);  // CERT_E_CN_NO_MATCH

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    LONG m_result = 0;
    std::wstring m_signer;
};
