// The check a setup program must pass before it runs, over the fixture's signed, unsigned,
// changed and foreign copies of the test setup program.
#include <gtest/gtest.h>

#include <windows.h>
#include <wintrust.h>

#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UpdateTestSupport.h"
#include "Update/SetupVerifier.h"

namespace {

CSetupVerifier::Options TestPublisher()
{
    CSetupVerifier::Options options;
    options.publisher = Wide(kTestPublisher);
    return options;
}

}  // namespace

TEST(SetupVerifier, OnlyAnIntactSignatureOfTheExpectedPublisherUnderATrustedRootPasses)
{
    struct Case {
        const char* file;
        LONG result;
    };
    const Case cases[] = {
        {"signed.exe", 0},
        {"library.exe", 0},  // a signed library: passes here, the system refuses to start it
        {"unsigned.exe", TRUST_E_NOSIGNATURE},
        {"tampered.exe", TRUST_E_BAD_DIGEST},
        {"other.exe", CSetupVerifier::kWrongPublisher},
        {"untrusted.exe", CERT_E_UNTRUSTEDROOT},
        {"unknown-issuer.exe", CERT_E_CHAINING},
        {"missing.exe", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CSetupVerifier verifier;
        const bool passed = verifier.Verify(HostPath(SetupProgramPath(c.file).c_str()), TestPublisher());
        EXPECT_EQ(c.result == 0, passed);
        EXPECT_EQ(c.result, verifier.GetResult()) << std::hex << verifier.GetResult();
    }

    // No expected publisher refuses every file.
    CSetupVerifier verifier;
    EXPECT_FALSE(verifier.Verify(HostPath(SetupProgramPath("signed.exe").c_str()), CSetupVerifier::Options()));
    EXPECT_EQ(Wide(kTestPublisher), verifier.GetSigner());
}

TEST(SetupVerifier, AVerifiedFileCannotBeChangedOrDeletedUntilItIsLetGo)
{
    const std::wstring copy = MakeTempFolder(L"verify") + L"\\setup.exe";
    ASSERT_TRUE(CopyFileW(HostPath(SetupProgramPath("signed.exe").c_str()).c_str(), copy.c_str(), FALSE));

    CSetupVerifier verifier;
    ASSERT_TRUE(verifier.Verify(copy, TestPublisher()));
    HANDLE writer = CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(copy.c_str()));
    EXPECT_FALSE(MoveFileW(copy.c_str(), (copy + L".moved").c_str()));
    // Readers, such as the system starting the program, are let in.
    HANDLE reader = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);

    verifier.Release();
    EXPECT_TRUE(DeleteFileW(copy.c_str()));
}
