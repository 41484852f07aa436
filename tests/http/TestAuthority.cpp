// The sign-in tests' certificate authority, trusted in this program's Wine prefix for the run.
#include <stdlib.h>

#include "TrustedRootCertificate.h"

namespace {

std::string AuthorityPath()
{
    const char* path = getenv("HTTP_TEST_CA");
    return path ? path : "";
}

::testing::Environment* const g_authority =
    ::testing::AddGlobalTestEnvironment(new TrustedRootCertificate(&AuthorityPath));

}  // namespace
