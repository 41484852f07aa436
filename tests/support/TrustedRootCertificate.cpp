/*
 * A test environment that, at SetUp, reads a PEM certificate from a host path and decodes it to
 * DER in two passes, first the size and then the bytes. It then adds the certificate to the
 * current user's Root system store, replacing any equal entry. TearDown deletes the added context,
 * commits again and closes the store. A failing assertion ends SetUp early, and TearDown checks
 * each handle, so it copes with a partial SetUp.
 */
#include "TrustedRootCertificate.h"

#include <vector>

#include "SimulatorControl.h"
#include "TestFiles.h"

TrustedRootCertificate::TrustedRootCertificate(std::function<std::string()> pemPath) : m_pemPath(std::move(pemPath)) {}

void TrustedRootCertificate::SetUp()
{
    const std::string path = m_pemPath();
    ASSERT_FALSE(path.empty()) << "no test authority certificate named";
    const std::string pem = ReadFileBytes(HostPath(path.c_str()));
    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                     &size, nullptr, nullptr));
    std::vector<BYTE> der(size);
    ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                     der.data(), &size, nullptr, nullptr));
    m_store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    ASSERT_NE(nullptr, m_store);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, der.data(), size,
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &m_added));
    // The store keeps additions to itself until they are committed; the chain engine opens its own.
    ASSERT_TRUE(CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr));
}

void TrustedRootCertificate::TearDown()
{
    if (m_added) {
        CertDeleteCertificateFromStore(m_added);  // frees the context too
        CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    // Both handles are cleared so that a second TearDown does nothing.
    m_added = nullptr;
    if (m_store)
        CertCloseStore(m_store, 0);
    m_store = nullptr;
}
