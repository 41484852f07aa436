/*
 * Talks to the simulator that the fixture started. The constructor loads the ports file as JSON,
 * and Control sends one HTTP request with libcurl to the control port, collecting the body through
 * CollectText and parsing it. Failures are reported with gtest's non-fatal checks, so callers
 * receive a null or partial JSON value and carry on. Helpers for Z: host paths, JSON parsing and a
 * refused loopback port sit alongside.
 */
#include "SimulatorControl.h"

#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>

#include <memory>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TestText.h"

namespace {

size_t CollectText(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning the full byte count tells libcurl the data was taken; any other count aborts the
    // transfer.
    return size * count;
}

}  // namespace

SimulatorControl::SimulatorControl(const char* portsVariable)
{
    const char* portsFile = getenv(portsVariable);
    // Without the variable, m_ports stays null, so Port answers 0 for every server.
    if (!portsFile) {
        ADD_FAILURE() << portsVariable << " names the simulator's ports file";
        return;
    }
    m_ports = ParseJson(ReadFileBytes(HostPath(portsFile)));
}

Json::Value SimulatorControl::Control(const std::string& method, const std::string& path, const Json::Value& body)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(Port("control")) + path;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    std::string answer;
    std::string text;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &CollectText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    if (method == "POST") {
        // text must outlive curl_easy_perform because CURLOPT_POSTFIELDS keeps the pointer, not a
        // copy; an absent body posts {}.
        text = body.isNull() ? std::string("{}") : Json::writeString(Json::StreamWriterBuilder(), body);
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.c_str());
    }
    long status = 0;
    const CURLcode code = curl_easy_perform(curl.get());
    // status stays 0 when no answer came, so both checks fail and ParseJson then also fails on the
    // empty text.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(CURLE_OK, code) << method << " " << path;
    EXPECT_EQ(200, status) << method << " " << path << ": " << answer;
    return ParseJson(answer);
}

std::wstring HostPath(const char* unixPath)
{
    // /tmp/a.json becomes Z:\tmp\a.json; a null path gives Z: alone.
    std::wstring path = L"Z:" + Wide(unixPath ? unixPath : "");
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << "\n" << text;
    return value;
}

int ClosedLoopbackPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address carries port 0, so the system picks a free port, which getsockname reads
    // back.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket stays bound, never listening, until the process ends: a connect is refused, and
    // no server of another test on the machine is given the port meanwhile.
    static std::vector<SOCKET>* const held = new std::vector<SOCKET>();
    held->push_back(probe);
    return ntohs(address.sin_port);
}

bool SimulatorControl::SheetConnectionsClosed()
{
    // A connection whose closed field is null or absent counts as open; with no connections
    // recorded the answer is true.
    for (const Json::Value& connection : Record()["sheet"]["connections"])
        if (connection["closed"].isNull())
            return false;
    return true;
}
