#include <winsock2.h>

#include "UploadTestSupport.h"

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

Simulator::Simulator() : SimulatorControl("UPLOAD_SIM_PORTS") {}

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
