// The test certificate authority of the fixture, added to the local machine's root store of this
// program's Wine prefix for the run and removed again at its end. Nothing outside that prefix
// ever trusts it.
#include <windows.h>
#include <wincrypt.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimulatorControl.h"
#include "TestFiles.h"

namespace {

class TestAuthority : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* path = getenv("HTTP_TEST_CA");
        ASSERT_NE(nullptr, path) << "HTTP_TEST_CA names the test authority's certificate";
        const std::string pem = ReadFileBytes(HostPath(path));
        DWORD size = 0;
        ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                         nullptr, &size, nullptr, nullptr));
        std::vector<BYTE> der(size);
        ASSERT_TRUE(CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                                         der.data(), &size, nullptr, nullptr));
        m_store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
        ASSERT_NE(nullptr, m_store);
        ASSERT_TRUE(CertAddEncodedCertificateToStore(m_store, X509_ASN_ENCODING, der.data(), size,
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &m_added));
        // The store keeps additions to itself until they are committed; the chain engine opens
        // its own.
        ASSERT_TRUE(CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    }

    void TearDown() override
    {
        if (m_added) {
            CertDeleteCertificateFromStore(m_added);  // frees the context too
            CertControlStore(m_store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
        }
        m_added = nullptr;
        if (m_store)
            CertCloseStore(m_store, 0);
        m_store = nullptr;
    }

private:
    HCERTSTORE m_store = nullptr;
    PCCERT_CONTEXT m_added = nullptr;
};

::testing::Environment* const g_authority = ::testing::AddGlobalTestEnvironment(new TestAuthority);

}  // namespace
