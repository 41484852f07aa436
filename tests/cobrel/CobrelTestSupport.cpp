/*
 * A global test environment prepares every run before any test. It initialises curl, writes short
 * transfer settings beside the program, and installs an in-memory log appender whose lines
 * LogLines reads back. CobrelLibrary and Simulator are function-local statics, built on first use:
 * the first loads Cobrel.dll and resolves its two exports, and the second finds its ports and
 * files folder through environment variables. The environment is registered during static
 * initialisation, so gtest runs its SetUp first.
 */
#include "CobrelTestSupport.h"

#include <stdlib.h>

#include <memory>

#include <curl/curl.h>

#include "QuarneBase/QuarneBase.h"

namespace {

// Set in SetUp through QueryInterface, and that reference is held for the whole run; while it is
// null, LogLines returns nothing.
IMemoryAppender* g_memoryLog = nullptr;

class CobrelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_ALL));
        WriteTransferSettings();

        ILogController* controller = nullptr;
        ASSERT_EQ(S_OK, QuarneBase::GetLogController(&controller));
        CComBSTR folder(ProgramFolder().c_str());
        ASSERT_EQ(S_OK, controller->Init(folder, folder));
        CComPtr<ILogAppender> appender;
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                                       reinterpret_cast<void**>(&appender)));
        ASSERT_EQ(S_OK, controller->AddAppender(CComBSTR(L"memory"), appender, CComBSTR(L"buf_size=\"10000\"")));
        // QueryInterface adds the reference g_memoryLog keeps, so the appender outlives the local
        // CComPtr; the controller's own reference is dropped on the next line.
        ASSERT_EQ(S_OK, appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&g_memoryLog)));
        controller->Release();
    }

    // Removes the settings file written during SetUp and by WriteTransferSettings.
    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }
};

// gtest takes ownership of the environment and deletes it after the run.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CobrelEnvironment);


}  // namespace

// Short time-outs for the whole run, so that a stalled server costs seconds.
void WriteTransferSettings(long requestTimeoutSeconds, long downloadLimitKb)
{
    // With the defaults 3 and 0, the file holds connect_timeout=5, request_timeout=3 and
    // download_timeout=30; a zero limit omits the download_limit_kb line.
    std::string settings = "[cobrel]\r\n"
                           "connect_timeout=5\r\n"
                           "request_timeout=" + std::to_string(requestTimeoutSeconds) + "\r\n"
                           "download_timeout=30\r\n";
    if (downloadLimitKb)
        settings += "download_limit_kb=" + std::to_string(downloadLimitKb) + "\r\n";
    WriteFileBytes(ProgramFolder() + L"debugset.ini", settings);
}

CobrelLibrary& CobrelLibrary::Get()
{
    static CobrelLibrary library;
    return library;
}

CobrelLibrary::CobrelLibrary()
{
    // If the load fails, both function pointers stay null and every call returns E_UNEXPECTED.
    m_module = LoadLibraryW(L"Cobrel.dll");
    if (!m_module)
        return;
    m_getClassObject = reinterpret_cast<decltype(m_getClassObject)>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
    m_canUnloadNow =
        reinterpret_cast<decltype(m_canUnloadNow)>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
}

HRESULT CobrelLibrary::GetClassObject(REFCLSID classId, REFIID interfaceId, void** object)
{
    return m_getClassObject ? m_getClassObject(classId, interfaceId, object) : E_UNEXPECTED;
}

HRESULT CobrelLibrary::Create(REFCLSID classId, REFIID interfaceId, void** object)
{
    *object = nullptr;
    CComPtr<IClassFactory> factory;
    HRESULT result = GetClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    return factory->CreateInstance(nullptr, interfaceId, object);
}

HRESULT CobrelLibrary::CanUnloadNow() { return m_canUnloadNow ? m_canUnloadNow() : E_UNEXPECTED; }

Simulator& Simulator::Get()
{
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator() : SimulatorControl("COBREL_SIM_PORTS")
{
    const char* filesFolder = getenv("COBREL_SIM_FILES");
    // Without the variable, a failure is recorded and the files folder stays empty, while the
    // ports-based URLs still work.
    if (!filesFolder) {
        ADD_FAILURE() << "COBREL_SIM_FILES names the simulator's files folder";
        return;
    }
    m_filesFolder = HostPath(filesFolder) + L"\\";
}

std::wstring Simulator::InvokeUrl() const
{
    // The ports file names the host "localhost"; the loopback address avoids a name look-up.
    return L"http://127.0.0.1:" + std::to_wstring(Port("api")) + L"/api/w/invoke.htm";
}

std::wstring Simulator::FileUrl(const std::string& name) const
{
    return L"http://127.0.0.1:" + std::to_wstring(Port("files")) + L"/" + Wide(name);
}

std::wstring Simulator::FilesFolder() const { return m_filesFolder; }

std::vector<std::wstring> LogLines()
{
    std::vector<std::wstring> lines;
    ULONG count = 0;
    // Returns no lines when there is no appender or the count cannot be read. Lines that fail to
    // read or are null are skipped, so positions in the result may differ from the appender's
    // indices.
    if (!g_memoryLog || FAILED(g_memoryLog->GetCount(&count)))
        return lines;
    for (ULONG index = 0; index < count; ++index) {
        CComBSTR line;
        if (SUCCEEDED(g_memoryLog->GetLine(index, &line)) && line)
            lines.emplace_back(line.m_str, line.Length());
    }
    return lines;
}
