#include "UploadTestSupport.h"

#include <winsock2.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "IDLImpl/OmbiClientImpl/UploadPause.h"
#include "TestFiles.h"
#include "TestText.h"

namespace {

std::mutex g_pauseLock;
std::vector<DWORD> g_pauses;
void (*g_onPause)(size_t) = nullptr;

void RecordPause(DWORD milliseconds)
{
    void (*action)(size_t) = nullptr;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(g_pauseLock);
        g_pauses.push_back(milliseconds);
        count = g_pauses.size();
        action = g_onPause;
    }
    if (action)
        action(count);
}

class UploadEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_ALL));
        Pauses::Fake();
    }
    void TearDown() override { DeleteFileW((ProgramFolder() + L"debugset.ini").c_str()); }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new UploadEnvironment);

size_t CollectText(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << ": " << text;
    return value;
}

}  // namespace

void Pauses::Clear()
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    g_pauses.clear();
    g_onPause = nullptr;
}

std::vector<DWORD> Pauses::Taken()
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    return g_pauses;
}

void Pauses::OnPause(void (*action)(size_t))
{
    std::lock_guard<std::mutex> lock(g_pauseLock);
    g_onPause = action;
}

void Pauses::Real() { SetUploadPauseFunction(nullptr); }
void Pauses::Fake() { SetUploadPauseFunction(&RecordPause); }

void WriteImage(const std::string& path, size_t size, bool complete, unsigned seed)
{
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 12345u;
    for (size_t index = 0; index < size; ++index) {
        state = state * 1103515245u + 12345u;
        bytes[index] = static_cast<char>(state >> 16);
    }
    if (size >= 2) {
        bytes[0] = '\xFF';
        bytes[1] = '\xD8';
    }
    if (size >= 4) {
        bytes[size - 2] = '\xFF';
        bytes[size - 1] = complete ? '\xD9' : '\x00';
    }
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::string NewFolder(const char* suite)
{
    return Ansi(MakeTempFolder(Wide(suite)));
}

void WriteSettings(const std::string& text)
{
    WriteFileBytes(ProgramFolder() + L"debugset.ini", text);
}

void PointAtSimulator()
{
    WriteSettings("[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(Simulator::Get().SheetPort()) +
                  "\r\n");
}

Simulator& Simulator::Get()
{
    static Simulator simulator;
    return simulator;
}

Simulator::Simulator()
{
    const char* portsFile = getenv("UPLOAD_SIM_PORTS");
    if (!portsFile) {
        ADD_FAILURE() << "UPLOAD_SIM_PORTS names the simulator's ports file";
        return;
    }
    std::wstring path = L"Z:" + Wide(portsFile);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    m_ports = ParseJson(ReadFileBytes(path));
}

Json::Value Simulator::Control(const std::string& method, const std::string& path, const Json::Value& body)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(m_ports["control"].asInt()) + path;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string answer;
    std::string text;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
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

bool ZipEntryNames(const std::string& zipPath, std::vector<std::string>& names, bool* zeroDates)
{
    names.clear();
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip)
        return false;
    bool zero = true;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        char name[260] = {};
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        names.push_back(name);
        zero = zero && info.dosDate == 0 && info.external_fa == 0 && info.internal_fa == 0;
        status = unzGoToNextFile(zip);
    }
    unzClose(zip);
    if (zeroDates)
        *zeroDates = zero;
    return status == UNZ_END_OF_LIST_OF_FILE;
}
