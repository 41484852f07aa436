// A test certificate authority trusted for one test program's run: added to the current user's
// root store of this program's Wine prefix when the tests start and removed when they end.
// Nothing outside that prefix ever trusts it.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

class TrustedRootCertificate : public ::testing::Environment {
public:
    // pemPath: gives the host path of the authority's PEM certificate when the tests start.
    explicit TrustedRootCertificate(std::function<std::string()> pemPath);

    void SetUp() override;
    void TearDown() override;

private:
    std::function<std::string()> m_pemPath;
    HCERTSTORE m_store = nullptr;
    PCCERT_CONTEXT m_added = nullptr;
};
