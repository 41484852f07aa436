#include "CobrelTestSupport.h"

#include <stdlib.h>

#include <memory>

#include <curl/curl.h>

#include "QuarneBase/QuarneBase.h"

namespace {

// Short time-outs for the whole run, so that a stalled server costs seconds.
const char kSettings[] =
    "[cobrel]\r\n"
    "connect_timeout=5\r\n"
    "request_timeout=3\r\n"
    "download_timeout=30\r\n";

IMemoryAppender* g_memoryLog = nullptr;

class CobrelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_ALL));
        WriteFileBytes(ProgramFolder() + L"debugset.ini", kSettings);

        ILogController* controller = nullptr;
        ASSERT_EQ(S_OK, QuarneBase::GetLogController(&controller));
        CComBSTR folder(ProgramFolder().c_str());
        ASSERT_EQ(S_OK, controller->Init(folder, folder));
        CComPtr<ILogAppender> appender;
        ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_MemoryAppender, IID_ILogAppender,
                                                       reinterpret_cast<void**>(&appender)));
        ASSERT_EQ(S_OK, controller->AddAppender(CComBSTR(L"memory"), appender, CComBSTR(L"buf_size=\"10000\"")));
        ASSERT_EQ(S_OK, appender->QueryInterface(IID_IMemoryAppender, reinterpret_cast<void**>(&g_memoryLog)));
        controller->Release();
    }

    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CobrelEnvironment);

size_t CollectText(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

CobrelLibrary& CobrelLibrary::Get()
{
    static CobrelLibrary library;
    return library;
}

CobrelLibrary::CobrelLibrary()
{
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

namespace {

// A Unix path of the build host as Wine shows it.
std::wstring HostPath(const char* unixPath)
{
    std::wstring path = L"Z:" + Wide(unixPath ? unixPath : "");
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

}  // namespace

Simulator::Simulator()
{
    const char* portsFile = getenv("COBREL_SIM_PORTS");
    const char* filesFolder = getenv("COBREL_SIM_FILES");
    if (!portsFile || !filesFolder) {
        ADD_FAILURE() << "COBREL_SIM_PORTS and COBREL_SIM_FILES name the simulator's ports file and files folder";
        return;
    }
    m_ports = ParseJson(ReadFileBytes(HostPath(portsFile)));
    m_filesFolder = HostPath(filesFolder) + L"\\";
}

std::wstring Simulator::InvokeUrl() const
{
    // The ports file names the host "localhost"; the loopback address avoids a name look-up.
    return L"http://127.0.0.1:" + std::to_wstring(m_ports["api"].asInt()) + L"/api/w/invoke.htm";
}

std::wstring Simulator::FileUrl(const std::string& name) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_ports["files"].asInt()) + L"/" + Wide(name);
}

std::wstring Simulator::FilesFolder() const { return m_filesFolder; }

Json::Value Simulator::Control(const std::string& method, const std::string& path, const Json::Value& body)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(m_ports["control"].asInt()) + path;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string answer;
    std::string text;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CollectText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    if (method == "POST") {
        text = body.isNull() ? std::string("{}") : Json::writeString(Json::StreamWriterBuilder(), body);
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.c_str());
    }
    long status = 0;
    const CURLcode code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(CURLE_OK, code) << method << " " << path;
    EXPECT_EQ(200, status) << method << " " << path << ": " << answer;
    return ParseJson(answer);
}

int ClosedLoopbackPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(probe);
    return ntohs(address.sin_port);
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << "\n" << text;
    return value;
}

std::vector<std::wstring> FindFiles(const std::wstring& folder, const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

std::vector<std::wstring> LogLines()
{
    std::vector<std::wstring> lines;
    ULONG count = 0;
    if (!g_memoryLog || FAILED(g_memoryLog->GetCount(&count)))
        return lines;
    for (ULONG index = 0; index < count; ++index) {
        CComBSTR line;
        if (SUCCEEDED(g_memoryLog->GetLine(index, &line)) && line)
            lines.emplace_back(line.m_str, line.Length());
    }
    return lines;
}
