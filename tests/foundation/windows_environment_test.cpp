// The Wine prefix and the toolchain behave as on the teachers' Windows machines.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "PlatformFaults.h"

namespace {

// Converts to the active code page: length -1 makes the first call return the size including the
// terminator, which the final resize drops; characters the code page lacks become a default
// character, so a later round trip differs.
std::string ToAnsi(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &result[0], size, nullptr, nullptr);
    result.resize(size - 1);
    return result;
}

std::wstring FromAnsi(const std::string& text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], size);
    result.resize(size - 1);
    return result;
}

// Returns the executable's folder with its trailing separator, since the find position plus one
// keeps it; a path without a separator gives an empty string, because npos plus one is 0.
std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

TEST(WindowsEnvironment, AnsiCodePageIsChinese)
{
    // 936 is the Simplified Chinese code page.
    EXPECT_EQ(936u, GetACP());
}

TEST(WindowsEnvironment, ChineseFolderRoundTripsThroughAnsiFunctions)
{
    char temp[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const std::wstring name = L"Ombi阅卷扫描目录";
    const std::string ansiName = ToAnsi(name);
    // Checked before touching the disk, so a failure points at the code page rather than the file
    // system.
    ASSERT_EQ(name, FromAnsi(ansiName)) << "the ANSI code page cannot hold Chinese names";

    const std::string folder = std::string(temp) + ansiName;
    // Removes a leftover from an interrupted run so the create can succeed; the result is ignored
    // when nothing is there.
    RemoveDirectoryA(folder.c_str());
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();

    WIN32_FIND_DATAA found = {};
    // Without a wildcard the search returns the entry for that folder itself, so cFileName is its
    // name.
    HANDLE search = FindFirstFileA(folder.c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    EXPECT_EQ(name, FromAnsi(found.cFileName));

    WIN32_FIND_DATAW foundWide = {};
    // The wide search shows the name on disk is the Chinese name itself, not only an ANSI byte
    // string.
    search = FindFirstFileW((FromAnsi(temp) + name).c_str(), &foundWide);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    EXPECT_EQ(name, foundWide.cFileName);

    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST(WindowsEnvironment, PrintfFollowsMicrosoftRules)
{
    wchar_t buffer[128] = {};
    // By Microsoft rules %s in a wide function takes a wide string and %hs a narrow one; the count
    // 127 keeps the last zero, since _snwprintf leaves a full buffer unterminated.
    _snwprintf(buffer, 127, L"%s|%hs|%I64d|%d", L"宽字符", "narrow", -1234567890123LL, 42);
    EXPECT_STREQ(L"宽字符|narrow|-1234567890123|42", buffer);

    // MinGW's ISO swprintf(buffer, count, ...) follows C99 (%s narrow) whatever the setting, so the
    // code uses the Microsoft functions only.
    swprintf_s(buffer, 128, L"%s-%hs", L"阅卷", "ok");
    EXPECT_STREQ(L"阅卷-ok", buffer);

    wsprintfW(buffer, L"%s-%hs-%d", L"阅卷", "ok", 7);
    EXPECT_STREQ(L"阅卷-ok-7", buffer);

    char narrow[64] = {};
    // In narrow functions the roles swap: %s is narrow and %ls wide; the value is the largest
    // unsigned 64-bit number.
    _snprintf(narrow, 63, "%s|%ls|%I64u", "a", L"w", 18446744073709551615ULL);
    EXPECT_STREQ("a|w|18446744073709551615", narrow);
}

TEST(WindowsEnvironment, ProjectDllExportsUndecoratedDllGetClassObject)
{
    HMODULE module = LoadLibraryW((ModuleFolder() + L"FoundationProbe.dll").c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The lookup uses the plain name, so an export decorated with its argument size would not be
    // found.
    auto getClassObject = reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(nullptr, getClassObject);

    // Starting non-null shows that a failing call still clears the out-pointer.
    void* factory = reinterpret_cast<void*>(1);
    // CLSID_NULL is not the probe's class, so the probe answers CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_NULL, IID_IClassFactory, &factory));
    EXPECT_EQ(nullptr, factory);
    FreeLibrary(module);
}

TEST(WindowsEnvironment, NamedEventCreatedTwiceReportsExisting)
{
    const wchar_t* name = L"OmbiFoundationTest-{8F1D2B64-3C5E-4A7B-9D0F-1E2A3B4C5D6E}";
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, name);
    ASSERT_NE(nullptr, first);
    // GetLastError is read right after each create, since the next call may change it.
    EXPECT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    HANDLE second = CreateEventW(nullptr, FALSE, FALSE, name);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());

    // Both handles name one auto-reset event.
    ASSERT_TRUE(SetEvent(second));
    // The event is auto-reset, so the first wait takes the signal and the second times out.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(first, 0));
    CloseHandle(second);
    CloseHandle(first);
}

TEST(WindowsEnvironment, OwnVersionResourceIsReadable)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_NE(0u, size);
    std::string data(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, &data[0]));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&data[0], L"\\", reinterpret_cast<void**>(&info), &length));
    // MAKELONG puts its first argument in the low word: MS holds 1 and 8, LS holds 8 and 0, so the
    // file version must read 1.8.8.0.
    EXPECT_EQ(MAKELONG(8, 1), info->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(0, 8), info->dwFileVersionLS);
}

TEST(WindowsEnvironment, CrashEndsProgramWithoutWaitingForADebugger)
{
    std::wstring command = L"\"" + ModuleFolder() + L"FoundationCrash.exe\"";
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << GetLastError();
    // A process stuck waiting for a debugger would hang the test; after 30 seconds it is
    // terminated so its exit code can be read.
    const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Asserted only after both handles are closed, so a failure leaks neither.
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "a crashed program waits for a debugger";
    // A process ended by an unhandled exception exits with the exception code, which must equal
    // PageFaultExceptionCode().
    EXPECT_EQ(PageFaultExceptionCode(), exitCode);
}
