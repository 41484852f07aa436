#include "OmbiUpdate.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include <tinyxml2.h>

#include <QuarneBase/QuarneBaseApi.h>
#include <atl/atl.h>

#include "CallbackCenter.h"
#include "FileHelper.h"
#include "IDLImpl/HttpClient/HttpClient.h"
#include "StringHelper.h"
#include "XLog.h"

namespace {

const char kDescriptionName[] = "OmbiMarking-update.xml";
const char kSetupName[] = "OmbiMarking_Setup.exe";
const char kDefaultUpdateBase[] = "http://localhost/download/";
// The description holds one element with a version number and a name; anything near this size is
// not a description, and is neither downloaded beyond it nor read into memory.
const long long kDescriptionLimit = 64 * 1024;
// The setup program carries the marking client with its libraries and resources, some tens of
// megabytes: a download beyond this is no setup program, and is stopped before it fills the disk.
const long long kSetupLimit = 256LL * 1024 * 1024;

// Library codes of CallbackCenter: 9 reaches the sinks as state 7 (failed), any other as 0.
const int kCodeDone = 2;
const int kCodeException = 1;
const int kCodeFailed = 9;

std::string AnsiToUtf8(const std::string& ansi)
{
    const CStringW wide = MultiByteToCStringW(ansi.c_str(), CP_ACP);
    return WideToUtf8(wide.GetString());
}


// The number the text begins with, read as atoi reads it; a number that does not fit an int is
// no version at all (atoi's result would be undefined, and could announce any version).
int VersionNumber(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    const long long value = strtoll(text, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

// The setup program's bound: kSetupLimit, or a lower one from the settings.
long long SetupLimit()
{
    CComPtr<IDebugSet> settings;
    LONG kb = 0;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings))) &&
        settings && SUCCEEDED(settings->GetInt(L"ombi", L"update_setup_limit_kb", &kb)) && kb > 0 &&
        kb * 1024LL < kSetupLimit)
        return kb * 1024LL;
    return kSetupLimit;
}

}  // namespace

COmbiUpdate::COmbiUpdate(IHttpClient* client) : m_client(client) {}

// A download under way holds the record and calls this object until its end, which always comes
// (the transfers have time-outs); the object waits for it rather than leave it a dangling handler.
COmbiUpdate::~COmbiUpdate()
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_idle.wait(hold, [this] { return !m_busy; });
}

std::string COmbiUpdate::UpdateBaseUrl()
{
    std::string base = kDefaultUpdateBase;
    CComPtr<IDebugSet> settings;
    CComBSTR text;
    if (SUCCEEDED(QuarneBase::GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, reinterpret_cast<void**>(&settings))) &&
        settings && SUCCEEDED(settings->GetString(L"ombi", L"update_base", &text)) && text && text.Length() > 0)
        base = WideToUtf8(text);
    if (base.back() != '/')
        base += '/';
    return base;
}

bool COmbiUpdate::PreparePaths(const std::string& dataPath)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_busy)
        return false;
    // The data path ends with "\", so the separator is doubled; the file system takes it.
    const std::string folder = dataPath + "\\OmbiMarkingUpgrade";
    m_prepared = false;
    m_workFolder.Release();
    // Any account of the machine may make the folder first: one that leads elsewhere through a
    // link is not used, and the one used stays held until the operation ends, so that what is
    // deleted, written and read is always in it.
    const bool made = CreateDirectoryRecursive(folder);
    const CFolderPins::Outcome held = made ? m_workFolder.HoldBelow(dataPath, folder) : CFolderPins::kFailed;
    if (held != CFolderPins::kHeld) {
        if (held == CFolderPins::kNotPlain)
            XLog(64, L"更新目录是链接，不使用：%hs", folder.c_str());
        m_workFolder.Release();
        m_setupPath = folder;
        m_descriptionPath = folder;
        return false;
    }
    m_setupPath = folder + "\\" + kSetupName;
    DeleteFileA(m_setupPath.c_str());
    m_descriptionPath = folder + "\\" + kDescriptionName;
    DeleteFileA(m_descriptionPath.c_str());
    m_prepared = true;
    return true;
}

bool COmbiUpdate::Begin(Mode mode)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_busy || !m_prepared)
        return false;
    m_busy = true;
    m_mode = mode;
    return true;
}

bool COmbiUpdate::End(Mode mode)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_busy || m_mode != mode)
        return false;
    m_busy = false;
    m_workFolder.Release();
    m_idle.notify_all();
    return true;
}

bool COmbiUpdate::CheckUpdate()
{
    if (!Begin(Mode::Check)) {
        XLog(64, L"COmbiUpdate::CheckUpdate refused: another update operation runs or the folder is missing");
        FireFailure(Mode::Check, std::string());
        return true;
    }
    Start(Mode::Check, kDescriptionName, m_descriptionPath, L"start get update url:%hs");
    return true;
}

bool COmbiUpdate::DownloadSetup()
{
    if (!Begin(Mode::Download)) {
        XLog(64, L"COmbiUpdate::DownloadSetup refused: another update operation runs or the folder is missing");
        FireFailure(Mode::Download, std::string());
        return true;
    }
    Start(Mode::Download, kSetupName, m_setupPath, L"start download url:%hs");
    return true;
}

void COmbiUpdate::Start(Mode mode, const char* fileName, const std::string& savePath, const wchar_t* logFormat)
{
    m_record.url = UpdateBaseUrl() + fileName;
    m_record.savePath = AnsiToUtf8(savePath);
    m_record.handler = this;
    m_record.maxBytes = mode == Mode::Check ? kDescriptionLimit : SetupLimit();
    XLog(64, logFormat, m_record.url.c_str());
    IHttpClient* client = m_client ? m_client : CHttpClient::GetInstance();
    LONGLONG id = 0;
    const HRESULT hr = client ? client->Download(&m_record, &id) : E_OUTOFMEMORY;
    if (FAILED(hr) && End(mode))
        FireFailure(mode, std::string());
}

std::string COmbiUpdate::SetupPathUtf8() const
{
    return AnsiToUtf8(m_setupPath);
}

void COmbiUpdate::FireFailure(Mode mode, const std::string& text)
{
    if (mode == Mode::Check)
        CallbackCenter::GetInstance()->FireCheckUpdate(kCodeException, 0, "");
    else
        CallbackCenter::GetInstance()->FireDownloadUpdate(kCodeFailed, 0, text.c_str());
}

int COmbiUpdate::Percent(LONGLONG done, LONGLONG total)
{
    if (total <= 0 || done <= 0)
        return 0;
    // Each step is rounded to double: the 32-bit build's x87 unit would keep the quotient in
    // extended precision, and 0.29 × 100 would then come to 29 instead of just below it.
    const volatile double fraction = static_cast<double>(done) / static_cast<double>(total);
    const volatile double scaled = fraction * 100;
    const int percent = static_cast<int>(scaled);
    return percent >= 100 ? 99 : percent;
}

void COmbiUpdate::OnProgress(LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath, LONGLONG done,
                             LONGLONG total)
{
    (void)id;
    (void)record;
    (void)savePath;
    if (m_mode != Mode::Download)
        return;
    CallbackCenter::GetInstance()->FireDownloadUpdate(kCodeDone, Percent(done, total), SetupPathUtf8().c_str());
}

void COmbiUpdate::OnComplete(int error, LONGLONG id, const HttpDownloadRecord* record, const std::string* savePath)
{
    (void)id;
    (void)record;
    (void)savePath;
    const Mode mode = m_mode;
    if (mode == Mode::Check) {
        // Read before the record is released: the next operation deletes the file.
        std::string name;
        int version = 0;
        ParseResult(name, version);
        if (End(mode))
            CallbackCenter::GetInstance()->FireCheckUpdate(kCodeDone, version, name.c_str());
        return;
    }
    const std::string setup = SetupPathUtf8();
    if (End(mode))
        CallbackCenter::GetInstance()->FireDownloadUpdate(error != 0 ? kCodeFailed : kCodeDone, 100, setup.c_str());
}

void COmbiUpdate::OnException(LONGLONG id, const std::string& text, BSTR url, BSTR savePath)
{
    (void)id;
    (void)url;
    (void)savePath;
    CComBSTR wide;
    wide.Attach(Utf8ToBstr(text.c_str()));
    XLog(64, L"OnException:%s", wide ? static_cast<const wchar_t*>(wide) : L"");
    const Mode mode = m_mode;
    if (End(mode))
        FireFailure(mode, text);
}

void COmbiUpdate::ParseResult(std::string& name, int& version) const
{
    name.clear();
    version = 0;
    std::unique_ptr<tinyxml2::XMLDocument> document(new (std::nothrow)
                                                        tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE));
    if (!document) {
        XLog(64, L"COmbiUpdate::ParseResult NULL == smart_xml_obj.get()");
        return;
    }
    // Nobody may write to the file from the size check to the end of the read.
    HANDLE handle = CreateFileA(m_descriptionPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size = {};
    if (handle != INVALID_HANDLE_VALUE && GetFileSizeEx(handle, &size) && size.QuadPart > kDescriptionLimit) {
        CloseHandle(handle);
        XLog(64, L"COmbiUpdate::ParseResult 更新描述文件过大，不读取：%I64d 字节", size.QuadPart);
        return;
    }
    const int descriptor =
        handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    FILE* file = descriptor == -1 ? nullptr : _fdopen(descriptor, "rb");
    if (!file) {
        if (descriptor != -1)
            _close(descriptor);
        else if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    const tinyxml2::XMLError error = file ? document->LoadFile(file) : tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    if (file)
        fclose(file);
    if (error != tinyxml2::XML_SUCCESS) {
        XLog(64, L"COmbiUpdate::ParseResult errorid :%d", static_cast<int>(error));
        return;
    }
    const tinyxml2::XMLElement* element = document->FirstChildElement("OmbiMarking");
    if (!element)
        return;
    version = VersionNumber(element->GetText());
    if (const char* label = element->Attribute("name"))
        name = label;
}
