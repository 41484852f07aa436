// The files the programs read at start, half-written or damaged: debugset.ini, markid.ini,
// scan_config.ini and users.db. Reading them never throws, hangs or crashes; what comes out stays
// inside the bounds that the readers promise.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "IDLImpl/OmbiClientImpl/LoginSettings.h"
#include "MachineId.h"
#include "Mutator.h"
#include "ScannerMonitor/ScannerMonitorController.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UserStorageServiceImpl.h"

namespace {

// Damage that knows ini files: sections and keys broken, values beyond every range, lines without
// an end, the text in UTF-16 with or without its mark.
std::string DamageIni(Mutator& mutator, const std::string& text)
{
    // Below(4) picks one of four kinds of damage. The default kind hands the text to the generic
    // Damage.
    switch (mutator.Below(4)) {
    case 0: {
        // Starts at a random offset and takes the next '='. When there is none after that offset,
        // the text gets generic damage instead.
        const size_t equals = text.find('=', mutator.Below(text.size()));
        if (equals == std::string::npos)
            return mutator.Damage(text);
        // The value ends at the next '\r', or at the end of the text when the last line has none.
        // The min turns npos into the text's length.
        const size_t end = std::min(text.find('\r', equals), text.size());
        // Replaces one value with an empty, negative, overflowing, hexadecimal, padded, very long
        // or path-like one, keeping the key and everything after the value.
        return text.substr(0, equals + 1) +
               mutator.Pick<std::string>({"", "-1", "0", "2147483648", "99999999999999999999", "86400", "1e9", "0x10",
                                          " 8 ", "abc", std::string(70000, '7'), std::string(5000, 'x'), "\xff\xfe",
                                          "C:\\..\\..\\Windows", "\\\\server\\share\\扫描文件"}) +
               text.substr(end);
    }
    case 1: {
        // As UTF-16, the way some editors save it.
        const std::wstring wide = Wide(mutator.Damage(text));
        std::string bytes = mutator.OneIn(2) ? std::string("\xff\xfe", 2) : std::string();
        bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
        return bytes;
    }
    case 2:
        // Puts a stray fragment before the damaged text: an open section, a lone '=', blank lines,
        // a NUL byte or an empty section with an empty key.
        return mutator.Pick<std::string>({"[", "[general", "=", "\r\n\r\n", std::string(1, '\0'), "[]\r\n=\r\n"}) +
               mutator.Damage(text);
    default:
        return mutator.Damage(text);
    }
}

// Writes each damaged text to the reader's own path, then calls read. A false answer counts as a
// wrong success. read receives the bytes, but each reader in this file ignores them and loads the
// file from disk.
template <typename Read>
FuzzTally RunIni(const char* parser, unsigned fixedSeed, int count, const std::wstring& path, const std::string& real,
                 Read read)
{
    const unsigned seed = FuzzSeed(fixedSeed);
    Mutator mutator(seed);
    FuzzTally tally{parser};
    const DWORD start = GetTickCount();
    for (int index = 0; index < count; ++index) {
        const std::string bytes = DamageIni(mutator, real);
        // The file is written before read runs, because each reader loads it from disk.
        WriteFileBytes(path, bytes);
        ++tally.cases;
        const CaseClock clock;
        try {
            if (!read(bytes)) {
                ++tally.wrongSuccesses;
                if (tally.wrongSuccesses <= 3)
                    printf("  %s case %d (seed %u): %s\n", parser, index, seed, bytes.substr(0, 120).c_str());
            }
        } catch (...) {
            ++tally.exceptions;
        }
        if (clock.Over(2000))
            ++tally.slow;
    }
    tally.milliseconds = GetTickCount() - start;
    // The damaged file is removed only after the last case, so every case overwrites the one
    // before it.
    DeleteFileW(path.c_str());
    tally.Print();
    return tally;
}

// Any exception, slow case or out-of-bounds result fails the test and names the file.
void ExpectClean(const FuzzTally& tally)
{
    EXPECT_EQ(0, tally.exceptions) << tally.parser;
    EXPECT_EQ(0, tally.slow) << tally.parser;
    EXPECT_EQ(0, tally.wrongSuccesses) << tally.parser;
}

TEST(SettingsFuzz, DebugSetIni)
{
    const std::string real =
        "[general]\r\nupload_server=sheet.example.invalid\r\nupload_port=15751\r\n"
        "[ombi]\r\napi_base=https://platform.invalid/api/\r\nlogin_connect_timeout=10\r\nlogin_timeout=120\r\n";
    const FuzzTally tally =
        RunIni("debugset.ini", 20261218, FuzzCount(400), ProgramFolder() + L"debugset.ini", real, [](const std::string&) {
            // LoginSettings::Read takes no path, so it depends on RunIni having written the file
            // into the program folder.
            const LoginSettings settings = LoginSettings::Read();
            // Time-outs stay positive and below a day whatever the file says.
            bool sound = settings.connectTimeoutMs > 0 && settings.connectTimeoutMs <= 24 * 3600 * 1000 &&
                         settings.timeoutMs > 0 && settings.timeoutMs <= 24 * 3600 * 1000 && !settings.apiBase.empty();
            CComPtr<IDebugSet> debugSet;
            // The debug settings object is fetched by name and queried for both general values.
            // Its answers are not checked, so only exceptions and time count for it.
            if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet,
                                                     reinterpret_cast<void**>(&debugSet))) &&
                debugSet) {
                CComBSTR server;
                LONG port = 0;
                debugSet->GetString(L"general", L"upload_server", &server);
                debugSet->GetInt(L"general", L"upload_port", &port);
            }
            return sound;
        });
    ExpectClean(tally);
}

TEST(SettingsFuzz, MarkIdIni)
{
    const std::wstring folder = MakeTempFolder(L"markidfuzz");
    const std::wstring path = folder + L"markid.ini";
    const FuzzTally tally = RunIni("markid.ini", 20261219, FuzzCount(400), path, "[spparams]\r\nproductid=K7Q\r\n",
                                   [&](const std::string&) {
                                       // Reads from the temporary file whose path was handed to
                                       // RunIni, converted with Ansi, rather than from the program
                                       // folder.
                                       const std::string id = GetProductId(Ansi(path));
                                       // Whatever the file holds, the identifier is short text.
                                       return id.size() <= 4096;
                                   });
    ExpectClean(tally);
    RemoveFolder(folder);
}

TEST(SettingsFuzz, ScanConfigIni)
{
    const std::wstring folder = MakeTempFolder(L"scanconfigfuzz");
    CScannerMonitorController* controller = CScannerMonitorController::GetInstance();
    // The controller is a single shared instance, so its config and desktop folders are pointed at
    // the temp folder first. The default directory is taken after both are set.
    controller->SetConfigFolder(folder);
    controller->SetDesktopFolder(folder + L"desktop");
    const std::wstring fallback = controller->GetDefaultScanDirectory();
    const std::string real = Utf8(L"[scan]\r\nscan_directory=D:\\试卷\\" + std::wstring(CScannerMonitorController::kDefaultFolderName) + L"\r\n");
    const FuzzTally tally =
        RunIni("scan_config.ini", 20261220, FuzzCount(400), folder + L"scan_config.ini", real, [&](const std::string&) {
            const std::wstring directory = controller->GetScanDirectory();
            // The stored folder when it names the scan folder, else the default one.
            const std::wstring suffix = std::wstring(L"\\") + CScannerMonitorController::kDefaultFolderName;
            // Accepts the default, or any longer path that ends in a backslash and the default
            // folder name. A directory equal to the suffix alone fails the size check.
            return directory == fallback ||
                   (directory.size() > suffix.size() && directory.compare(directory.size() - suffix.size(), suffix.size(), suffix) == 0);
        });
    ExpectClean(tally);
    // Clears the config folder so the shared controller no longer points at the folder about to be
    // removed.
    controller->SetConfigFolder(std::wstring());
    RemoveFolder(folder);
}

TEST(SettingsFuzz, UsersDb)
{
    const std::wstring folder = MakeTempFolder(L"usersdbfuzz");
    const std::wstring path = folder + L"users.db";
    std::string real;
    {
        // A real database with two accounts.
        CUserStorageServiceImpl store(100);
        ASSERT_EQ(S_OK, store.OpenFile(path));
        // One id above the 32-bit range and a non-ASCII account put 64-bit ids and wide text into
        // the file.
        for (LONGLONG id : {7LL, 4294967296LL}) {
            CComPtr<IDataStruct> user;
            ASSERT_EQ(S_OK, QuarneBase::CreateObjectNative(CLSID_DataStruct, IID_IDataStruct, reinterpret_cast<void**>(&user)));
            user->SetInt64(L"id", id);
            user->SetString(L"account", CComBSTR(id == 7 ? L"teacher" : L"王老师"));
            user->SetString(L"password", CComBSTR(L"secret"));
            user->SetString(L"name", CComBSTR(L"Name"));
            user->SetString(L"head", CComBSTR(L"head.png"));
            ASSERT_EQ(S_OK, store.SaveUser(user));
        }
        ASSERT_EQ(S_OK, store.Close());
        real = ReadFileBytes(path);
        ASSERT_FALSE(real.empty());
    }
    const unsigned seed = FuzzSeed(20261221);
    Mutator mutator(seed);
    FuzzTally tally{"users.db"};
    const DWORD start = GetTickCount();
    for (int index = 0, count = FuzzCount(300); index < count; ++index) {
        std::string bytes = real;
        switch (mutator.Below(4)) {
        case 0:  // cut off
            // Cuts the file to a length Below its full size.
            bytes.resize(mutator.Below(bytes.size()));
            break;
        case 1:  // bytes changed across the file
            for (size_t flips = 0, n = mutator.Between(1, 40); flips < n; ++flips)
                bytes[mutator.Below(bytes.size())] = static_cast<char>(mutator.Below(256));
            break;
        case 2:  // a page overwritten
            // Picks an offset that is a multiple of 1024 within the file and overwrites up to 1024
            // bytes from there, fewer at the tail.
            for (size_t at = mutator.Below(bytes.size() / 1024 + 1) * 1024, n = 0; n < 1024 && at + n < bytes.size(); ++n)
                bytes[at + n] = static_cast<char>(mutator.Below(256));
            break;
        default:  // not a database at all
            // The replacement may be an empty file, ini text, or 1 to 9000 random bytes.
            bytes = mutator.Pick<std::string>({"", "[general]\r\n", mutator.Bytes(mutator.Between(1, 9000))});
            break;
        }
        WriteFileBytes(path, bytes);
        // Any journal file beside the database is deleted, so the store opens only the bytes just
        // written.
        DeleteFileW((path + L"-journal").c_str());
        ++tally.cases;
        const CaseClock clock;
        try {
            CUserStorageServiceImpl store(100);
            // Only a file the store opens is queried. The queries' results are ignored, so a case
            // fails only by throwing or taking over two seconds.
            if (SUCCEEDED(store.OpenFile(path))) {
                ++tally.accepted;
                CComPtr<IGeneralArray> users;
                store.ListUsers(&users);
                CComBSTR account;
                store.GetDefaultUser(&account);
                CComPtr<IDataStruct> user;
                store.GetUser(7, &user);
                store.DeleteUser(4294967296LL);
                store.Close();
            }
        } catch (...) {
            ++tally.exceptions;
        }
        if (clock.Over(2000))
            ++tally.slow;
    }
    tally.milliseconds = GetTickCount() - start;
    tally.Print();
    ExpectClean(tally);
    RemoveFolder(folder);
}

}  // namespace
