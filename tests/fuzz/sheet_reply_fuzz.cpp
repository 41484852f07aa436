// The sheet server's start and stop replies as a broken server or a middlebox might send them:
// short, long, garbage, closed early, reset, trickled byte by byte. A small scripted server in
// this program plays the sheet server. The upload steps never throw, never hang beyond their
// receive time-out, and give one stop event per channel. Stops acknowledged without the server's
// answer and start replies without a task id are counted.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "IDLImpl/OmbiClientImpl/UploadPause.h"
#include "IDLImpl/ThinOmbiClientImpl.h"
#include "Mutator.h"
#include "RecordingSink.h"
#include "TestFiles.h"

namespace {

// The ways the server answers a command. KindCount is the number of kinds and the bound for
// indexing kReplyNames.
enum class Reply { Exact, Short, Long, Garbage, ClosedEarly, Reset, Trickled, KindCount };
const char* const kReplyNames[] = {"exact", "short", "long", "garbage", "closed early", "reset", "trickled"};

// The reply kinds for start and for stop in one case, and the seed that draws lengths and bytes.
struct Script {
    Reply start = Reply::Exact;
    Reply stop = Reply::Exact;
    unsigned seed = 0;
};

// Plays the sheet server for one case at a time: reads each command whole and answers it as the
// script says.
class ScriptedSheetServer {
public:
    // Port 0 lets the system pick a free loopback port. The accept thread starts at once and runs
    // until the destructor.
    ScriptedSheetServer() : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0))
    {
        m_thread = std::thread([this] { Accept(); });
    }

    ~ScriptedSheetServer()
    {
        // Setting the flag and closing the listening socket end the accept loop. Connections are
        // closed and joined only after that join, so no new one can be added meanwhile.
        m_stop = true;
        m_socket.close();
        m_thread.join();
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& connection : m_connections)
            connection->Close();
        for (auto& connection : m_connections)
            connection->thread.join();
    }

    int Port() const { return m_socket.address().port(); }

    void SetScript(const Script& script)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_script = script;
        // Resets the count so StopsAnswered covers only the case that follows.
        m_stopsAnswered = 0;
    }

    // Stop commands read whole and answered with at least one byte since SetScript.
    int StopsAnswered() const { return m_stopsAnswered; }

    // The id every exact start reply carries after its two leading bytes.
    std::string TaskId() const { return "TASK-0123456789-abcdefghijklmnop"; }

private:
    // Shared between the accept loop and its serving thread. Close shuts the socket down only the
    // first time it is called. done tells the accept loop the thread can be joined.
    struct Connection {
        Poco::Net::StreamSocket socket;
        std::thread thread;
        std::atomic<bool> closed{false};
        std::atomic<bool> done{false};
        void Close()
        {
            if (!closed.exchange(true)) {
                try {
                    socket.shutdown();
                } catch (const Poco::Exception&) {
                }
            }
        }
    };

    void Accept()
    {
        while (!m_stop) {
            try {
                Poco::Net::StreamSocket socket = m_socket.acceptConnection();
                std::lock_guard<std::mutex> lock(m_lock);
                // Connections whose client has gone are let go.
                for (auto it = m_connections.begin(); it != m_connections.end();) {
                    if ((*it)->done) {
                        (*it)->thread.join();
                        it = m_connections.erase(it);
                    } else {
                        ++it;
                    }
                }
                auto connection = std::make_shared<Connection>();
                connection->socket = socket;
                connection->thread = std::thread([this, connection] {
                    Serve(*connection);
                    connection->done = true;
                });
                m_connections.push_back(connection);
            } catch (const Poco::Exception&) {
            }
        }
    }

    // Reads until bytes holds count bytes in total, including those it already held. A zero or
    // negative receive gives false.
    bool ReadExactly(Poco::Net::StreamSocket& socket, std::string& bytes, size_t count)
    {
        while (bytes.size() < count) {
            char buffer[512];
            const int received =
                socket.receiveBytes(buffer, static_cast<int>(std::min(sizeof(buffer), count - bytes.size())));
            if (received <= 0)
                return false;
            bytes.append(buffer, static_cast<size_t>(received));
        }
        return true;
    }

    void Serve(Connection& connection)
    {
        Poco::Net::StreamSocket& socket = connection.socket;
        try {
            // Thirty seconds is the longest a silent client keeps this thread waiting.
            socket.setReceiveTimeout(Poco::Timespan(30, 0));
            for (;;) {
                std::string command;
                if (!ReadExactly(socket, command, 1))
                    return;
                // A start command is 154 bytes, and its last byte gives the length of what
                // follows: with 20 there, 174 bytes are read in all. A stop command is 33 bytes.
                // Any other first byte ends the connection.
                const bool start = command[0] == 1;
                if (start) {
                    if (!ReadExactly(socket, command, 154) || !ReadExactly(socket, command, 154 + static_cast<unsigned char>(command[153])))
                        return;
                } else if (command[0] == 5) {
                    if (!ReadExactly(socket, command, 33))
                        return;
                } else {
                    return;  // only start and stop come in this run
                }
                Script script;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    // Each command copies the script as it stands and advances the shared seed by
                    // 7919, so the start and the stop in one case draw different bytes.
                    script = m_script;
                    m_script.seed += 7919;
                }
                Mutator mutator(script.seed);
                const Reply kind = start ? script.start : script.stop;
                // Counted before the first byte goes out, so that the client cannot have read it yet.
                if (!start && kind != Reply::ClosedEarly && kind != Reply::Reset)
                    ++m_stopsAnswered;
                // The exact replies are two bytes followed by the task id for start, and two bytes
                // alone for stop.
                const std::string exact = start ? std::string("\x00\x01", 2) + TaskId() : std::string("\x00\x00", 2);
                std::string reply;
                switch (kind) {
                case Reply::Exact: reply = exact; break;
                // A short start reply sends only a prefix of its two leading bytes, never the task
                // id. A short stop reply sends one byte.
                case Reply::Short: reply = exact.substr(0, mutator.Between(1, start ? 2 : 1)); break;
                case Reply::Long: reply = exact + mutator.Bytes(mutator.Between(1, 5000)); break;
                case Reply::Garbage: reply = mutator.Bytes(mutator.Between(1, 100)); break;
                case Reply::ClosedEarly:
                    // An orderly close with no reply. The stop was not counted as answered above.
                    socket.shutdown();
                    return;
                case Reply::Reset:
                    // Linger on with a zero time makes close reset the connection instead of
                    // closing it in order.
                    socket.setLinger(true, 0);
                    socket.close();
                    return;
                case Reply::Trickled:
                default:
                    // Each byte of the exact reply goes alone, 2 to 15 ms apart, so the client
                    // receives it in many pieces. reply stays empty, so nothing more is sent.
                    for (char byte : exact) {
                        socket.sendBytes(&byte, 1);
                        Sleep(static_cast<DWORD>(mutator.Between(2, 15)));
                    }
                    break;
                }
                if (!reply.empty())
                    socket.sendBytes(reply.data(), static_cast<int>(reply.size()));
            }
        } catch (const Poco::Exception&) {
        }
    }

    Poco::Net::ServerSocket m_socket;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    Script m_script;
    std::atomic<int> m_stopsAnswered{0};
    std::vector<std::shared_ptr<Connection>> m_connections;
};

// Collects the code of every OnUploadStop. Take empties the list for the next case.
class StopCodes : public RecordingSink {
public:
    StopCodes() : RecordingSink(L"sheet", std::make_shared<Journal>()) {}
    HRESULT STDMETHODCALLTYPE OnUploadStop(int code, BSTR) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_codes.push_back(code);
        return S_OK;
    }
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<int> codes;
        codes.swap(m_codes);
        return codes;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_codes;
};

// Stands in for the upload pause so that waits between attempts return at once.
void NoPause(DWORD) {}

class SheetReplyFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_settings = ProgramFolder() + L"debugset.ini";
        // Written with the scripted server's port before the client is created and set up.
        WriteFileBytes(m_settings, "[general]\r\nupload_server=127.0.0.1\r\nupload_port=" + std::to_string(server.Port()) + "\r\n");
        // The previous pause function is kept so TearDown can put it back.
        m_pause = SetUploadPauseFunction(&NoPause);
        m_folder = MakeTempFolder(L"sheetfuzz");
        CComObject<CThinOmbiClientImpl>* created = nullptr;
        ASSERT_EQ(S_OK, CComObject<CThinOmbiClientImpl>::CreateInstance(&created));
        client = created;
        // Each wide character of the folder name is cut to one byte.
        ASSERT_EQ(S_OK, client->SetDataPath(std::string(m_folder.begin(), m_folder.end()).c_str()));
        ASSERT_EQ(S_OK, client->InitDataUpload());
        ASSERT_EQ(S_OK, client->RegisterCallback(&sink));
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order: callback off, upload and client shut down, pause
        // restored, files removed.
        client->UnregisterCallback(&sink);
        client->UninitDataUpload();
        client->Uninit();
        SetUploadPauseFunction(m_pause);
        DeleteFileW(m_settings.c_str());
        RemoveFolder(m_folder);
    }

    // The start step's error code and task id.
    LONG Start(std::wstring& taskId)
    {
        CComPtr<IDataStruct> record;
        EXPECT_EQ(S_OK, client->StartUpload(CComBSTR(L"plan-fuzz"), &record));
        LONG code = -1;
        if (record)
            record->GetInt(L"errorCode", &code);
        CComBSTR task;
        // The task id is read only when the start step reports 0 and the record holds a non-null
        // string.
        if (code == 0 && record && SUCCEEDED(record->GetString(L"taskId", &task)) && task)
            taskId.assign(task, task.Length());
        return code;
    }

    ScriptedSheetServer server;
    StopCodes sink;
    CComPtr<CComObject<CThinOmbiClientImpl>> client;

private:
    std::wstring m_settings;
    std::wstring m_folder;
    UploadPauseFunction m_pause = nullptr;
};

TEST_F(SheetReplyFuzz, BrokenRepliesNeverHangThrowOrAcknowledgeAStopThatWasNotAnswered)
{
    const unsigned seed = FuzzSeed(20261217);
    Mutator mutator(seed);
    FuzzTally tally{"sheet server replies"};
    const int kinds = static_cast<int>(Reply::KindCount);
    int emptyTaskIds = 0, stopsAcknowledged = 0, stopsAnswered = 0;
    const DWORD begin = GetTickCount();
    for (int index = 0, count = FuzzCount(kinds * kinds); index < count; ++index) {
        // Every pair of kinds in turn, then drawn at random.
        Script script;
        // The first kinds * kinds = 49 cases cover every pair once: index / 7 picks start and
        // index % 7 picks stop, so case 10 is a short start with a garbage stop. Later cases draw
        // both at random.
        script.start = static_cast<Reply>(index < kinds * kinds ? index / kinds : static_cast<int>(mutator.Below(kinds)));
        script.stop = static_cast<Reply>(index < kinds * kinds ? index % kinds : static_cast<int>(mutator.Below(kinds)));
        // The server's seed differs for each case and follows from the run's seed.
        script.seed = seed + static_cast<unsigned>(index);
        server.SetScript(script);
        ++tally.cases;
        const DWORD began = GetTickCount();
        try {
            int connected = -1;
            // Connects before every case and disconnects after it, so the server sees new
            // connections each time.
            EXPECT_EQ(S_OK, client->ConnectServer("0123456789ABCDEF", "ticket-fuzz", &connected));
            std::wstring taskId;
            const LONG code = Start(taskId);
            if (code == 0) {
                ++tally.accepted;
                if (taskId.empty()) {
                    ++emptyTaskIds;
                    if (emptyTaskIds <= 3)
                        printf("  case %d (seed %u): start reply '%s' taken with an empty task id\n", index, seed,
                               kReplyNames[static_cast<int>(script.start)]);
                }
            }
            // The stop is sent even when start failed, with the placeholder TASK when no id came
            // back.
            EXPECT_EQ(S_OK, client->StopUpload(CComBSTR(taskId.empty() ? L"TASK" : taskId.c_str())));
        } catch (...) {
            ++tally.exceptions;
        }
        // Three channels, each at most ten attempts; only a receive time-out may take long.
        if (GetTickCount() - began > 15000)
            ++tally.slow;
        const std::vector<int> codes = sink.Take();
        // Each stop must report on three channels, whatever the server did.
        EXPECT_EQ(3u, codes.size()) << "one OnUploadStop per channel";
        const int acknowledged = static_cast<int>(std::count(codes.begin(), codes.end(), 0));
        stopsAcknowledged += acknowledged;
        stopsAnswered += server.StopsAnswered();
        // More zero codes than stops the server answered means a stop was acknowledged without any
        // reply.
        if (acknowledged > server.StopsAnswered()) {
            ++tally.wrongSuccesses;
            printf("  case %d (seed %u): %d stops acknowledged, %d answered (start %s, stop %s)\n", index, seed,
                   acknowledged, server.StopsAnswered(), kReplyNames[static_cast<int>(script.start)],
                   kReplyNames[static_cast<int>(script.stop)]);
        }
        client->DisconnectServer();
    }
    tally.milliseconds = GetTickCount() - begin;
    tally.Print();
    printf("  start replies taken with an empty task id: %d; stops acknowledged %d, answered by the server %d\n",
           emptyTaskIds, stopsAcknowledged, stopsAnswered);
    EXPECT_EQ(0, tally.exceptions);
    EXPECT_EQ(0, tally.slow);
    EXPECT_EQ(0, emptyTaskIds);
    EXPECT_EQ(0, tally.wrongSuccesses);
}

}  // namespace
