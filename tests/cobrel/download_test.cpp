// Downloads through the download service from the simulator's file server.
#include "CobrelTestSupport.h"

namespace {

// One MiB, 1048576 bytes; the halfway cut below is 524288 bytes, and the size-bound cases are set
// in KiB around this size.
const size_t kFileSize = 1024 * 1024;

// Gives the same bytes on every call, so SetUp's copy can be compared byte for byte with what the
// service writes.
std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    unsigned int state = 0x2545f491u;
    for (char& byte : bytes) {
        // A linear congruential step modulo 2^32 through unsigned wrap-around; only the top byte
        // is kept, since the low bits of such a generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the simulator before the file is written, so knobs and recordings from an earlier
        // test do not carry over.
        Simulator::Get().Reset();
        m_content = PatternBytes(kFileSize);
        WriteFileBytes(Simulator::Get().FilesFolder() + L"big.bin", m_content);
        m_folder = ProgramFolder() + L"downloads\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        // The name holds non-ASCII characters, so the path must reach the service and the disk as
        // wide text.
        m_target = m_folder + L"下载 big.bin";
        // Removes a file left by an earlier run, so the existence checks see only this test's
        // result.
        DeleteFileW(m_target.c_str());
        m_service = CreateService<IDownloadService>(CLSID_DownloadService);
        ASSERT_TRUE(m_service);
    }

    void TearDown() override { DeleteFileW(m_target.c_str()); }

    // Starts the download and waits for its one report.
    DownloadCall Download(const std::wstring& url)
    {
        // Expects exactly one report per download; if none arrives, an empty DownloadCall is
        // returned so the caller's checks fail instead of indexing an empty vector.
        auto sink = MakeSink<DownloadSink>();
        LONGLONG cookie = 0;
        EXPECT_EQ(S_OK, m_service->Download(CComBSTR(url.c_str()), CComBSTR(m_target.c_str()), sink, &cookie));
        EXPECT_NE(0, cookie);
        EXPECT_TRUE(sink->WaitForCall(20000));
        // Every later case must then create a new service, which the loops below do when m_service
        // is empty.
        m_service.Release();  // ends the service's threads: no report can follow
        const std::vector<DownloadCall> calls = sink->Calls();
        EXPECT_EQ(1u, calls.size());
        // With the service gone, the test's pointer should be the only reference left, which shows
        // the service dropped the sink.
        EXPECT_EQ(1u, ReferenceCount(sink));
        if (calls.empty())
            return DownloadCall{};
        EXPECT_EQ(cookie, calls[0].cookie);
        EXPECT_EQ(url, calls[0].url);
        EXPECT_EQ(m_target, calls[0].localPath);
        // The report comes on a service thread, never on the thread that started the download.
        EXPECT_NE(GetCurrentThreadId(), calls[0].threadId);
        EXPECT_TRUE(FilesIn(m_folder, L"*.part").empty()) << "no temporary file is left behind";
        return calls[0];
    }

    std::string m_content;
    std::wstring m_folder;
    std::wstring m_target;
    CComPtr<IDownloadService> m_service;
};

TEST_F(DownloadTest, AWholeMegabyteArrivesAtThePath)
{
    const DownloadCall call = Download(Simulator::Get().FileUrl("big.bin"));
    EXPECT_EQ(0, call.error);
    EXPECT_TRUE(ReadFileBytes(m_target) == m_content) << "the file differs from the served one";
}

TEST_F(DownloadTest, AFailedDownloadLeavesNothingOfItAtThePath)
{
    struct Case {
        const char* name;
        std::string path;
        int cutAfter;         // the server closes the connection after this many body bytes; 0 never
        const char* before;   // the target's content before the download; null: no file
        LONG error;
    };
    // The two cut cases expect the same error whether or not an older file sat at the target; the
    // second then checks that the older content is untouched.
    const Case cases[] = {
        {"cut halfway", "big.bin", static_cast<int>(kFileSize / 2), nullptr, 18},
        {"cut halfway over an older file", "big.bin", static_cast<int>(kFileSize / 2), "older", 18},
        {"not found", "missing.bin", 0, nullptr, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::Get().Reset();
        // A cutAfter of 0 sets no knobs, so the missing-file case is served normally and fails
        // only because its path does not exist.
        if (c.cutAfter) {
            Json::Value knobs;
            knobs["files"]["cut_body_after"] = c.cutAfter;
            knobs["files"]["only_path"] = "big.bin";
            Simulator::Get().SetKnobs(knobs);
        }
        DeleteFileW(m_target.c_str());
        if (c.before)
            WriteFileBytes(m_target, c.before);
        // Download released the service in the previous case, so it is created anew here; the
        // first case reuses the one from SetUp.
        if (!m_service)
            m_service = CreateService<IDownloadService>(CLSID_DownloadService);

        const DownloadCall call = Download(Simulator::Get().FileUrl(c.path));
        EXPECT_EQ(c.error, call.error);
        if (c.before) {
            EXPECT_EQ(c.before, ReadFileBytes(m_target));
        } else {
            EXPECT_FALSE(FileExists(m_target));
        }
        // The server's record shows it sent exactly cutAfter bytes, 524288 in both halfway cases,
        // so the failure comes from the cut and not from another cause.
        if (c.cutAfter) {
            const Json::Value downloads = Simulator::Get().Recorded("downloads");
            ASSERT_EQ(1u, downloads.size());
            EXPECT_EQ(c.cutAfter, downloads[0]["sent"].asInt()) << "the server did cut the body";
        }
    }
}

// The settings lower the size bound of one download here, so that the tests need not send 256 MiB.
// Beyond it the download fails with libcurl's code for a size beyond the maximum, whether the
// server announced the length or sends without end.
TEST_F(DownloadTest, ADownloadBeyondTheSizeBoundFailsWith63)
{
    struct Case {
        const char* name;
        long limitKb;
        bool endless;
        LONG error;
    };
    // With the file at 1024 KiB, a bound of 1024 KiB passes, while 1023 KiB, 1047552 bytes, falls
    // 1024 bytes short.
    const Case cases[] = {
        {"exactly the bound", 1024, false, 0},
        {"announced 1 KiB beyond the bound", 1023, false, 63},
        {"endless, no length announced", 1024, true, 63},
    };
    // Declared before the loop, so it lives across every case's WriteTransferSettings and is
    // destroyed once, after the last case.
    const DefaultTransferSettingsAfterwards restoreSettings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator::Get().Reset();
        WriteTransferSettings(kShortRequestTimeoutSeconds, c.limitKb);
        // The endless body announces no length, so the bound can only be hit while counting
        // received bytes.
        if (c.endless) {
            Json::Value knobs;
            knobs["files"]["endless_body"] = true;
            knobs["files"]["only_path"] = "big.bin";
            Simulator::Get().SetKnobs(knobs);
        }
        DeleteFileW(m_target.c_str());
        if (!m_service)
            m_service = CreateService<IDownloadService>(CLSID_DownloadService);

        const DownloadCall call = Download(Simulator::Get().FileUrl("big.bin"));
        EXPECT_EQ(c.error, call.error);
        // The target exists exactly when the download succeeded.
        EXPECT_EQ(c.error == 0, FileExists(m_target));
    }
}

TEST_F(DownloadTest, ARefusedConnectionIsReportedAsFailure)
{
    // A loopback port with nothing listening, so the connection is refused before any HTTP
    // exchange.
    const DownloadCall call =
        Download(L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()) + L"/big.bin");
    EXPECT_EQ(7, call.error);
    EXPECT_FALSE(FileExists(m_target));
}

// A sink that drops the last reference to the service from inside its report.
class ReleasingSink : public DownloadSink {
public:
    CComPtr<IDownloadService> service;
    // Manual-reset and initially clear; set only once the report has dropped the service.
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~ReleasingSink() { CloseHandle(released); }

    STDMETHOD(OnDownloadFinished)(LONG error, LONGLONG cookie, BSTR url, BSTR localPath) override
    {
        DownloadSink::OnDownloadFinished(error, cookie, url, localPath);
        // The test dropped its own pointer after starting the download, so this can be the last
        // reference and the service is torn down from within its own report.
        service.Release();
        SetEvent(released);
        return S_OK;
    }
};

TEST_F(DownloadTest, TheServiceCanBeReleasedFromInsideItsOwnReport)
{
    auto sink = MakeSink<ReleasingSink>();
    sink->service = m_service;
    const CComBSTR url(Simulator::Get().FileUrl("big.bin").c_str());
    // A null cookie pointer is accepted here.
    ASSERT_EQ(S_OK, m_service->Download(url, CComBSTR(m_target.c_str()), sink, nullptr));
    m_service.Release();  // the sink now holds the last reference

    // The event is set only after Release returns inside the report, so a release that blocked on
    // its own thread would leave this wait to time out after 20 s.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sink->released, 20000)) << "releasing there must not wait for itself";
    EXPECT_EQ(1u, sink->Calls().size());
    EXPECT_EQ(0, sink->Calls().at(0).error);
    // The worker lets go of the sink once the report has returned.
    for (int wait = 0; wait < 100 && ReferenceCount(sink) != 1; ++wait)
        Sleep(20);
    // The loop above polls up to 100 times 20 ms, 2 s in all, since the worker lets go of the sink
    // only after the report has returned.
    EXPECT_EQ(1u, ReferenceCount(sink));
    // S_OK means the library reports it can be unloaded, so nothing it created is still alive.
    EXPECT_EQ(S_OK, CobrelLibrary::Get().CanUnloadNow());
}

}  // namespace
