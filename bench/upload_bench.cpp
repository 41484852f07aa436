// Upload throughput through the road the marking client takes: an upload thread per channel that
// connects (ConnectServer) before each item and then sends it (UploadFile) on its own channel.
// The same pairs of scan-sized images go through that road on three channels and on one, and
// through a plain loop that packs and sends them over loopback, in the same run and to the same
// sheet server. Three channels must carry at least twice what one carries.
//
// Beside the two figures it prints where the time goes, so that a low figure can be placed: the
// packing alone on one and on three threads, how much of their time the channel threads spend on
// the CPU (the rest they wait: for the socket layer, the server's reply or a lock), the sheet
// server's own CPU time per pair (it is the simulator, not the code under test), and the machine's
// load, since every figure is wall-clock time on a machine that may be shared.
//
// usage: upload_bench.exe [pairs]; UPLOAD_SIM_PORTS names the simulator's ports file.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>
#include <minizip/zip.h>
#include <QuarneBase/QuarneBaseApi.h>

#include "FileHelper.h"
#include "IDLImpl/ThinOmbiClientImpl.h"

namespace {

// A scanned A4 page at 200 dpi in grey is a JPEG of a few hundred kilobytes.
const size_t kImageSize = 350 * 1024;
const double kScannerPairsPerMinute = 200.0;  // a 200-pages-per-minute duplex scanner

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[65536];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, count);
    fclose(file);
    return bytes;
}

// Compressible like a JPEG: barely.
void WriteImage(const std::string& path, unsigned seed)
{
    std::string bytes(kImageSize, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[kImageSize - 2] = '\xFF';
    bytes[kImageSize - 1] = '\xD9';
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\') + 1);
}

// A Linux file under Wine's drive Z:, read whole ("" when it cannot be read).
std::string ReadHostFile(const std::string& path)
{
    std::string windowsPath = "Z:" + path;
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    return ReadAll(windowsPath);
}

double LoadAverage()
{
    return atof(ReadHostFile("/proc/loadavg").c_str());
}

// The CPU time of a host process in milliseconds (user and system), -1 when unknown.
double HostProcessCpuMilliseconds(int pid)
{
    const std::string stat = ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // After the name come eleven fields (state to cmajflt), then utime and stime.
    for (int index = 0; index < 11; ++index)
        fields >> field;
    if (!(fields >> user >> system))
        return -1;
    return (user + system) * 1000.0 / 100.0;  // clock ticks of 1/100 s
}

double ThreadCpuMilliseconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto value = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return (value(kernel) + value(user)) / 10000.0;
}

// Packs the first count pairs on the given number of threads; pairs per minute.
double PackOnThreads(CThinOmbiClientImpl* client, const std::vector<std::vector<std::string>>& pairs, int count,
                     int threadCount)
{
    std::atomic<int> next{0};
    const DWORD begin = GetTickCount();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([&] {
            for (int index; (index = next++) < count;) {
                const char* list[] = {pairs[static_cast<size_t>(index)][0].c_str(),
                                      pairs[static_cast<size_t>(index)][1].c_str()};
                char buffer[OMBI_ZIP_PATH_BUFFER_SIZE] = {};
                char* target = buffer;
                client->PackFiles("", list, 2, &target);
                DeleteFileA(buffer);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const DWORD elapsed = GetTickCount() - begin;
    return elapsed ? count * 60000.0 / elapsed : 0;
}

bool SendAll(SOCKET socket, const char* data, size_t count)
{
    while (count > 0) {
        const int sent = send(socket, data, static_cast<int>(count), 0);
        if (sent <= 0)
            return false;
        data += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}

// The limit: pack each pair with the same compression and send it as one zip command.
double PlainLoop(int port, const std::vector<std::vector<std::string>>& pairs, const std::string& zipFolder,
                 const std::string& taskId)
{
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        fprintf(stderr, "plain loop: no connection\n");
        return 0;
    }
    const DWORD start = GetTickCount();
    int number = 0;
    for (const auto& pair : pairs) {
        const std::string zipPath = zipFolder + "plain_" + std::to_string(number++) + ".zip";
        zipFile zip = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
        for (const std::string& image : pair) {
            const std::string bytes = ReadAll(image);
            zipOpenNewFileInZip(zip, image.substr(image.rfind('\\') + 1).c_str(), nullptr, nullptr, 0, nullptr, 0,
                                nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        const std::string body = ReadAll(zipPath);
        char header[169] = {};
        header[0] = 7;
        memcpy(header + 1, taskId.data(), taskId.size() < 32 ? taskId.size() : 32);
        const unsigned long long length = body.size();
        for (int index = 0; index < 8; ++index)
            header[33 + index] = static_cast<char>(length >> (8 * (7 - index)));
        const std::string name = "plain_" + std::to_string(number) + ".zip";
        memcpy(header + 41, name.data(), name.size());
        char reply[2];
        if (!SendAll(socket, header, sizeof(header)) || !SendAll(socket, body.data(), body.size()) ||
            recv(socket, reply, 2, MSG_WAITALL) != 2) {
            fprintf(stderr, "plain loop: the server went away\n");
            break;
        }
    }
    const DWORD elapsed = GetTickCount() - start;
    closesocket(socket);
    return elapsed ? pairs.size() * 60000.0 / elapsed : 0;
}

struct RoadRun {
    double pairsPerMinute = 0;
    int failed = 0;
    DWORD elapsed = 0;
    double channelCpu[3] = {};
};

// The first count pairs through the road on the given number of upload threads, thread n on
// channel n, each connecting before each item as the marking client does.
RoadRun UploadThroughTheRoad(CThinOmbiClientImpl* client, const std::vector<std::vector<std::string>>& pairs,
                             int count, int threadCount, BSTR taskId)
{
    RoadRun run;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const DWORD begin = GetTickCount();
    std::vector<std::thread> threads;
    for (int channel = 0; channel < threadCount; ++channel)
        threads.emplace_back([&, channel] {
            const double cpuBefore = ThreadCpuMilliseconds();
            for (int index; (index = next++) < count;) {
                int connected = 1;
                if (FAILED(client->ConnectServer("0123456789ABCDEF", "bench-ticket", &connected)) || connected != 0) {
                    ++failed;
                    continue;
                }
                CComPtr<IGeneralArray> files;
                QuarneBase::CreateObjectNative(CLSID_GeneralArray, IID_IGeneralArray, reinterpret_cast<void**>(&files));
                for (const std::string& image : pairs[static_cast<size_t>(index)]) {
                    wchar_t wide[MAX_PATH] = {};
                    MultiByteToWideChar(CP_ACP, 0, image.c_str(), -1, wide, MAX_PATH);
                    files->AddString(wide);
                }
                CComPtr<IDataStruct> result;
                client->UploadFile(channel, files, taskId, &result);
                LONG error = 1;
                if (!result || FAILED(result->GetInt(L"errorCode", &error)) || error != 0)
                    ++failed;
            }
            run.channelCpu[channel] = ThreadCpuMilliseconds() - cpuBefore;
        });
    for (std::thread& thread : threads)
        thread.join();
    run.elapsed = GetTickCount() - begin;
    run.failed = failed.load();
    run.pairsPerMinute = run.elapsed ? count * 60000.0 / run.elapsed : 0;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    const int pairCount = argc > 1 ? atoi(argv[1]) : 300;
    const char* portsFile = getenv("UPLOAD_SIM_PORTS");
    if (!portsFile || pairCount <= 0) {
        fprintf(stderr, "usage: UPLOAD_SIM_PORTS=<ports file> upload_bench.exe [pairs]\n");
        return 2;
    }
    std::string hostPath = std::string("Z:") + portsFile;
    for (char& c : hostPath)
        if (c == '/')
            c = '\\';
    Json::Value ports;
    std::istringstream(ReadAll(hostPath)) >> ports;
    const int sheetPort = ports["sheet"].asInt();
    const int simulatorPid = ports["pid"].asInt();
    const double loadBefore = LoadAverage();

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::string settings = "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(sheetPort) + "\r\n";
    FILE* ini = fopen((ProgramFolder() + "debugset.ini").c_str(), "wb");
    fwrite(settings.data(), 1, settings.size(), ini);
    fclose(ini);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "upload_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::vector<std::string>> pairs(static_cast<size_t>(pairCount));
    for (int index = 0; index < pairCount; ++index)
        for (int side = 0; side < 2; ++side) {
            const std::string path = folder + "sheet" + std::to_string(index) + (side ? "b" : "a") + ".jpg";
            WriteImage(path, static_cast<unsigned>(index * 2 + side + 1));
            pairs[static_cast<size_t>(index)].push_back(path);
        }

    CComObject<CThinOmbiClientImpl>* created = nullptr;
    CComObject<CThinOmbiClientImpl>::CreateInstance(&created);
    CComPtr<CComObject<CThinOmbiClientImpl>> client(created);
    client->SetDataPath(folder.c_str());
    client->InitDataUpload();
    int connected = 1;
    client->ConnectServer("0123456789ABCDEF", "bench-ticket", &connected);
    CComPtr<IDataStruct> start;
    client->StartUpload(CComBSTR(L"bench-plan"), &start);
    CComBSTR taskId;
    LONG startError = 1;
    if (connected != 0 || !start || FAILED(start->GetInt(L"errorCode", &startError)) || startError != 0 ||
        FAILED(start->GetString(L"taskId", &taskId))) {
        fprintf(stderr, "no upload task from the sheet server\n");
        return 1;
    }

    // Packing alone, on one thread and on three, for a sense of where the time goes.
    const int packSample = pairCount < 30 ? pairCount : 30;
    const double packOne = PackOnThreads(client, pairs, packSample, 1);
    const double packThree = PackOnThreads(client, pairs, packSample * 3 < pairCount ? packSample * 3 : pairCount, 3);

    const double simulatorCpuBefore = HostProcessCpuMilliseconds(simulatorPid);
    const RoadRun three = UploadThroughTheRoad(client, pairs, pairCount, 3, taskId);
    const double simulatorCpuAfter = HostProcessCpuMilliseconds(simulatorPid);
    // One channel carries a third of the pairs, or the run would take three times as long.
    const int oneCount = pairCount / 3 > 10 ? pairCount / 3 : (pairCount < 10 ? pairCount : 10);
    const RoadRun one = UploadThroughTheRoad(client, pairs, oneCount, 1, taskId);
    const DWORD elapsed = three.elapsed;
    const double library = three.pairsPerMinute;

    // Into the same task, before its end: a server may refuse zips for a task that has ended.
    char narrowTask[64] = {};
    WideCharToMultiByte(CP_ACP, 0, taskId, -1, narrowTask, sizeof(narrowTask), nullptr, nullptr);
    const double limit = PlainLoop(sheetPort, pairs, folder, narrowTask);
    client->StopUpload(taskId);
    client->UninitDataUpload();

    const int failed = three.failed + one.failed;
    printf("pairs: %d (three channels) and %d (one channel) of %zu bytes per image, %d failed\n", pairCount, oneCount,
           kImageSize, failed);
    printf("machine load average:         %.1f at the start, %.1f at the end\n", loadBefore, LoadAverage());
    printf("packing alone, one thread:    %.0f pairs per minute\n", packOne);
    printf("packing alone, three threads: %.0f pairs per minute\n", packThree);
    printf("road on three channels:       %.0f pairs per minute (each thread connects before each item)\n", library);
    if (elapsed) {
        printf("  channel threads on the CPU: %.0f%%, %.0f%%, %.0f%% of the time\n", three.channelCpu[0] * 100 / elapsed,
               three.channelCpu[1] * 100 / elapsed, three.channelCpu[2] * 100 / elapsed);
        if (simulatorCpuBefore >= 0 && simulatorCpuAfter >= 0)
            printf("  sheet server (simulator):   %.1f ms CPU per pair, %.0f%% of one core\n",
                   (simulatorCpuAfter - simulatorCpuBefore) / pairCount,
                   (simulatorCpuAfter - simulatorCpuBefore) * 100 / elapsed);
    }
    printf("road on one channel:          %.0f pairs per minute\n", one.pairsPerMinute);
    printf("plain loop (pack and send):   %.0f pairs per minute\n", limit);
    printf("three channels to one:        %.2f (target at least 2)\n",
           one.pairsPerMinute > 0 ? library / one.pairsPerMinute : 0.0);
    printf("ratio to the limit:           %.2f (target at least 0.60)\n", limit > 0 ? library / limit : 0.0);
    printf("ratio to a 200 ppm duplex scanner: %.1f (target at least 10)\n", library / kScannerPairsPerMinute);
    DeleteFileA((ProgramFolder() + "debugset.ini").c_str());
    DeleteDirectory(folder);
    return failed == 0 ? 0 : 1;
}
