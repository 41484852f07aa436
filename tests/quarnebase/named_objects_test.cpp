// The program folder and the named objects: settings from debugset.ini and the machine's facts.
#include <functional>
#include <regex>

#include "TestSupport.h"

using namespace QuarneBase;

namespace {

const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

class NamedObjectsTest : public QuarneBaseTest {
protected:
    void SetUp() override
    {
        // ProgramFolder() ends in a backslash (AppDirIsTheProgramFolder checks this), so appending
        // the bare file name gives the full path of the settings file.
        m_settings = ProgramFolder() + L"debugset.ini";
        // Any file left by an earlier run is removed so every test starts without settings;
        // DebugSetFollowsTheFile relies on the file being absent at first.
        DeleteFileW(m_settings.c_str());
    }
    void TearDown() override
    {
        // Removed again before the base class tears down, so the next test also starts without
        // settings.
        DeleteFileW(m_settings.c_str());
        QuarneBaseTest::TearDown();
    }

    // The file in the ANSI code page, as Notepad saves it on the teachers' machines.
    void WriteSettings(const std::wstring& text) { WriteFileBytes(m_settings, Ansi(text)); }

    std::wstring m_settings;
};

TEST_F(NamedObjectsTest, AppDirIsTheProgramFolder)
{
    Bstr folder;
    ASSERT_EQ(S_OK, GetAppDir(&folder));
    EXPECT_EQ(ProgramFolder(), folder.Text());
    // GetAppDir must hand back the folder with its trailing separator, not just the same folder.
    EXPECT_EQ(L'\\', folder.Text().back());
}

TEST_F(NamedObjectsTest, DebugSetReadsTheSettingsFile)
{
    // Each line tests one parsing rule: spaces around a value are trimmed, an empty value, digits
    // followed by letters, a number beyond LONG's 2147483647, non-ASCII text read through the ANSI
    // code page, and a second section.
    WriteSettings(L"[general]\r\n"
                  L"upload_server=127.0.0.1\r\n"
                  L"upload_port=15751\r\n"
                  L"scanner_wait_time = 2999 \r\n"
                  L"enable_picture_upload=\r\n"
                  L"bad_number=12abc\r\n"
                  L"big_number=99999999999\r\n"
                  L"folder=阅卷扫描目录\r\n"
                  L"[ombi]\r\n"
                  L"api_base=http://127.0.0.1:8080/api/\r\n");
    Ref<IDebugSet> settings;
    ASSERT_EQ(S_OK, GetNamedObject(L"DebugSetImpl", CLSID_DebugSetImpl, IID_IDebugSet, settings.OutVoid()));

    const struct {
        const wchar_t* section;
        const wchar_t* key;
        HRESULT result;
        const wchar_t* text;  // expected string, or the untouched default on failure
    } strings[] = {
        {L"general", L"upload_server", S_OK, L"127.0.0.1"},
        {L"general", L"enable_picture_upload", S_OK, L""},
        {L"general", L"folder", S_OK, L"阅卷扫描目录"},
        {L"ombi", L"api_base", S_OK, L"http://127.0.0.1:8080/api/"},
        {L"GENERAL", L"Upload_Server", S_OK, L"127.0.0.1"},
        {L"general", L"missing", kNotFound, L"default"},
        {L"missing", L"upload_server", kNotFound, L"default"},
    };
    for (const auto& c : strings) {
        // The out value is preloaded with "default" so the table can check that a failed lookup
        // leaves the caller's string untouched; it is freed after each case whatever the result.
        BSTR value = SysAllocString(L"default");
        // The GENERAL/Upload_Server row shows that section and key names are matched without
        // regard to case.
        EXPECT_EQ(c.result, settings->GetString(c.section, c.key, &value)) << c.key;
        EXPECT_STREQ(c.text, value) << c.key;
        SysFreeString(value);
    }

    const struct {
        const wchar_t* key;
        HRESULT result;
        LONG value;  // expected number, or the untouched default on failure
    } numbers[] = {
        {L"upload_port", S_OK, 15751},
        {L"scanner_wait_time", S_OK, 2999},
        {L"enable_picture_upload", DISP_E_TYPEMISMATCH, -7},
        {L"bad_number", DISP_E_TYPEMISMATCH, -7},
        {L"big_number", DISP_E_TYPEMISMATCH, -7},
        {L"enable_picture_import", kNotFound, -7},
    };
    // The same "general" section is read as numbers: an empty value reads as "" through GetString
    // but is a type mismatch here, and 99999999999 fails rather than being cut down to fit.
    for (const auto& c : numbers) {
        // -7 appears nowhere in the file, so a failing call that still wrote a value would be
        // caught.
        LONG value = -7;
        EXPECT_EQ(c.result, settings->GetInt(L"general", c.key, &value)) << c.key;
        EXPECT_EQ(c.value, value) << c.key;
    }
    LONG value = 0;
    EXPECT_EQ(E_INVALIDARG, settings->GetInt(nullptr, L"upload_port", &value));
    EXPECT_EQ(E_POINTER, settings->GetInt(L"general", L"upload_port", nullptr));
}

TEST_F(NamedObjectsTest, DebugSetFollowsTheFile)
{
    Ref<IDebugSet> settings;
    // GUID_NULL lets the name alone choose the class; with no settings file, creation fails with
    // file-not-found and the pointer stays null.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, settings.OutVoid()))
        << "without debugset.ini there is no settings object";
    EXPECT_EQ(nullptr, settings.Get());

    WriteSettings(L"[general]\r\nupload_port=2000\r\n");
    ASSERT_EQ(S_OK, GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_IDebugSet, settings.OutVoid()));
    LONG port = 0;
    EXPECT_EQ(S_OK, settings->GetInt(L"general", L"upload_port", &port));
    EXPECT_EQ(2000, port);

    // The same object sees the rewritten value, so it does not keep the contents it found when it
    // was created.
    WriteSettings(L"[general]\r\nupload_port=3000\r\n");
    EXPECT_EQ(S_OK, settings->GetInt(L"general", L"upload_port", &port));
    EXPECT_EQ(3000, port) << "values are read afresh";

    // Once the file is gone, the existing object reports not-found and leaves the caller's 5 in
    // place.
    DeleteFileW(m_settings.c_str());
    port = 5;
    EXPECT_EQ(kNotFound, settings->GetInt(L"general", L"upload_port", &port));
    EXPECT_EQ(5, port);
}

TEST_F(NamedObjectsTest, LookUpRules)
{
    // An empty settings file is enough to make DebugSetImpl creatable, so the failures below come
    // from the look-up rules alone.
    WriteSettings(L"[general]\r\n");
    Ref<IUnknown> object;
    // An unknown name is not-found, a known name with another class's CLSID is
    // class-not-available, and a right class without the asked interface is no-interface; none of
    // these fills the pointer.
    EXPECT_EQ(kNotFound, GetNamedObject(L"NoSuchImpl", GUID_NULL, IID_IUnknown, object.OutVoid()));
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              GetNamedObject(L"DebugSetImpl", CLSID_SoftwareHelpImpl, IID_IUnknown, object.OutVoid()));
    EXPECT_EQ(E_NOINTERFACE, GetNamedObject(L"DebugSetImpl", GUID_NULL, IID_ISoftwareHelp, object.OutVoid()));
    EXPECT_EQ(nullptr, object.Get());
    EXPECT_EQ(E_INVALIDARG, GetNamedObject(nullptr, GUID_NULL, IID_IUnknown, object.OutVoid()));

    const GUID shutdown = {0xce468d16, 0xab30, 0x4548, {0x99, 0x2c, 0x69, 0x1e, 0xa8, 0x97, 0x14, 0x29}};
    // An empty name with this GUID is accepted.
    EXPECT_EQ(S_OK, EnableNamedObject(L"", shutdown));
}

TEST_F(NamedObjectsTest, SoftwareHelpDescribesThisMachine)
{
    Ref<ISoftwareHelp> help;
    ASSERT_EQ(S_OK, GetNamedObject(L"SoftwareHelpImpl", CLSID_SoftwareHelpImpl, IID_ISoftwareHelp, help.OutVoid()));

    Bstr code, again;
    ASSERT_EQ(S_OK, help->GetPcCode(&code));
    ASSERT_EQ(S_OK, help->GetPcCode(&again));
    // The machine code is twenty upper-case hex digits and is the same on every call.
    EXPECT_TRUE(std::regex_match(Utf8(code.Text()), std::regex("[0-9A-F]{20}"))) << Utf8(code.Text());
    EXPECT_EQ(code.Text(), again.Text());

    Bstr address;
    ASSERT_EQ(S_OK, help->GetIpAddress(&address));
    std::smatch parts;
    const std::string text = Utf8(address.Text());
    ASSERT_TRUE(std::regex_match(text, parts, std::regex("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})"))) << text;
    // The pattern allows three-digit groups such as 999, so each group is also checked numerically
    // against 255.
    for (int i = 1; i <= 4; ++i)
        EXPECT_LE(std::stoi(parts[i]), 255);
    // A loopback or all-zero address does not count as this machine's address.
    EXPECT_NE("127", parts[1].str());
    EXPECT_NE("0.0.0.0", text);
}

}  // namespace
