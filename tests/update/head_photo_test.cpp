// The avatar control and its picture cache against the simulator's file server, and the operation
// window's header showing the teacher's photo round.
#include <gtest/gtest.h>

#include <objbase.h>
#include <gdiplus.h>

#include <functional>
#include <memory>
#include <thread>

#include <atl/atl.h>
#include <base/at_exit_manager.h>
#include <base/message_loop_for_ui.h>
#include <soui/SApplication.h>

#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "OperationTestSupport.h"
#include "SimulatorControl.h"
#include "TestFiles.h"
#include "TestText.h"
#include "UpdateTestSupport.h"
#include "UtilDirectory/UtilDirectory.h"

namespace {

constexpr SHeadPhotoCtrl::MissingPicture kDownload = SHeadPhotoCtrl::MissingPicture::kDownload;

const char kPortsVariable[] = "UPDATE_SIM_PORTS";
const char kFilesVariable[] = "UPDATE_SIM_FILES";

void StartUiLoop()
{
    static const bool started = [] {
        new base::AtExitManager();
        new base::MessageLoopForUI();
        InitWindowKit();
        return true;
    }();
    (void)started;
}

std::wstring Folder(HRESULT (*get)(BSTR*))
{
    CComBSTR folder;
    EXPECT_EQ(S_OK, get(&folder));
    return folder.m_str ? std::wstring(folder.m_str) : std::wstring();
}

// A width x height picture with a red field, as PNG.
void WritePicture(const std::wstring& path, int width, int height)
{
    Gdiplus::Bitmap picture(width, height, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&picture);
        graphics.Clear(Gdiplus::Color(255, 200, 30, 30));
    }
    CLSID png = {};
    CLSIDFromString(L"{557CF406-1A04-11D3-9A73-0000F81EF32E}", &png);
    ASSERT_EQ(Gdiplus::Ok, picture.Save(path.c_str(), &png, nullptr));
}

// The alpha of a pixel of a picture file; -1 when it cannot be read.
int Alpha(const std::wstring& path, int x, int y)
{
    Gdiplus::Bitmap picture(path.c_str());
    Gdiplus::Color color;
    if (picture.GetLastStatus() != Gdiplus::Ok || picture.GetPixel(x, y, &color) != Gdiplus::Ok)
        return -1;
    return color.GetA();
}

std::wstring Unique(const wchar_t* stem)
{
    static int counter = 0;
    return std::wstring(stem) + L"-" + std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter);
}

class HeadPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartUiLoop();
        m_simulator.Reset();
        m_common = Folder(&UtilDirectory::GetCommonDir);
        m_photo = Folder(&UtilDirectory::GetPhotoDir);
        const Json::Value ports = ParseJson(ReadFileBytes(HostPath(getenv(kPortsVariable))));
        m_filesBase = Wide(ports["files_base"].asString());
        // The file server serves its folder's files by their relative paths.
        m_served = HostPath(getenv(kFilesVariable)) + L"\\photo\\";
        CreateDirectoryW(m_served.c_str(), nullptr);
    }

    // GET requests the file server answered for a path ending with name.
    int Downloads(const std::wstring& name)
    {
        int count = 0;
        const Json::Value record = m_simulator.Record();
        for (const Json::Value& entry : record["downloads"]) {
            const std::string path = entry["path"].asString();
            const std::string tail = Utf8(name);
            if (entry["method"].asString() == "GET" && path.size() >= tail.size() &&
                path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
                ++count;
        }
        return count;
    }

    // Files of the download cache whose names start with stem (a cut download's leftovers too).
    int CacheEntries(const std::wstring& stem)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((m_common + stem + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        int count = 0;
        do
            ++count;
        while (FindNextFileW(search, &found));
        FindClose(search);
        return count;
    }

    SimulatorControl m_simulator{kPortsVariable};
    std::wstring m_common, m_photo, m_filesBase, m_served;
};

}  // namespace

TEST_F(HeadPhoto, CacheCases)
{
    enum Arrange { kCached, kServed, kServedCut, kServedSlow, kNothing };
    struct Case {
        const wchar_t* name;
        Arrange arrange;
        // The picture's file name, after the address's last '/'; "*" is replaced by a unique stem.
        const wchar_t* file;
        bool closedPort;           // the address points where nothing listens
        bool destroyBeforeEnd;     // the control goes while the download runs
        HRESULT result;
        bool shown;                // a round copy is painted in the end
        int downloads;
        bool cached;               // the picture is in the cache in the end
    };
    const Case cases[] = {
        {L"cached file, no network", kCached, L"*.png", true, false, S_OK, true, 0, true},
        {L"missing file downloaded", kServed, L"*.png", false, false, S_OK, true, 1, true},
        {L"cut download leaves nothing", kServedCut, L"*.png", false, false, S_OK, false, 1, false},
        {L"name with ..\\", kNothing, L"..\\..\\*.png", false, false, E_INVALIDARG, false, 0, false},
        {L"name with a drive", kNothing, L"C:*.png", false, false, E_INVALIDARG, false, 0, false},
        {L"name with a stream", kNothing, L"*.png:x", false, false, E_INVALIDARG, false, 0, false},
        {L"name with a control character", kNothing, L"*\x01.png", false, false, E_INVALIDARG, false, 0, false},
        {L"no name after the last /", kNothing, L"", false, false, E_INVALIDARG, false, 0, false},
        // Its download service goes with it: the download is abandoned, nothing reaches the cache.
        {L"control gone while downloading", kServedSlow, L"*.png", false, true, S_OK, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        m_simulator.Control("POST", "/record/clear");
        const std::wstring stem = Unique(L"head");
        std::wstring file = c.file;
        const size_t star = file.find(L'*');
        if (star != std::wstring::npos)
            file.replace(star, 1, stem);
        const std::wstring roundName = Unique(L"round") + L".jpg";

        Json::Value knobs;
        switch (c.arrange) {
        case kCached:
            WritePicture(m_common + file, 60, 40);
            break;
        case kServed:
            WritePicture(m_served + file, 60, 40);
            break;
        case kServedCut:
            WritePicture(m_served + file, 60, 40);
            knobs["files"]["cut_body_after"] = 50;
            break;
        case kServedSlow:
            WritePicture(m_served + file, 60, 40);
            knobs["files"]["stall"] = 1;
            break;
        case kNothing:
            break;
        }
        if (!knobs.isNull()) {
            knobs["files"]["only_path"] = Utf8(file);
            knobs["files"]["times"] = 1;
            m_simulator.SetKnobs(knobs);
        }
        const std::wstring base =
            c.closedPort ? L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()) + L"/" : m_filesBase;

        auto control = std::make_unique<SHeadPhotoCtrl>([&roundName] { return L"photo/" + roundName; }, kDownload);
        EXPECT_EQ(c.result, control->SetUrl(base + L"photo/" + file));
        const std::wstring roundCopy = m_photo + roundName;
        if (c.destroyBeforeEnd) {
            control.reset();
            Pump(2000);
        } else if (c.arrange == kServed || c.arrange == kServedCut) {
            // The picture arrives through the UI thread's loop, not before.
            EXPECT_TRUE(control->GetImagePath().empty());
            if (c.shown) {
                EXPECT_TRUE(PumpUntil([&] { return !control->GetImagePath().empty(); }, 15000));
            } else {
                PumpUntil([&] { return Downloads(file) > 0; }, 15000), Pump(1000);
            }
        }

        if (control) {
            EXPECT_EQ(c.shown ? roundCopy : std::wstring(), control->GetImagePath());
        }
        EXPECT_EQ(c.shown, FileExists(roundCopy));
        EXPECT_EQ(c.downloads, Downloads(file));
        if (star != std::wstring::npos) {
            EXPECT_EQ(c.cached, FileExists(m_common + file));
            if (!c.cached) {
                EXPECT_EQ(0, CacheEntries(stem)) << "left in the cache";
            }
        }
        if (c.shown) {
            // Round, with a transparent outside, stretched over the picture's own 60 x 40.
            EXPECT_EQ(0, Alpha(roundCopy, 0, 0));
            EXPECT_EQ(255, Alpha(roundCopy, 30, 20));
            EXPECT_EQ(0, Alpha(roundCopy, 59, 39));
            EXPECT_EQ("\x89PNG", ReadFileBytes(roundCopy).substr(0, 4));
        }
    }
}

// A completion on its way to the UI thread when the control goes is dropped there; one that
// reaches the sink after its holder is gone ends in the sink.
TEST_F(HeadPhoto, CompletionAfterTheControlIsGoneIsDropped)
{
    const std::wstring picture = m_common + Unique(L"late") + L".png";
    WritePicture(picture, 20, 20);
    const std::wstring roundName = Unique(L"late-round") + L".png";
    auto control = std::make_unique<SHeadPhotoCtrl>([&roundName] { return roundName; }, kDownload);
    CComBSTR url(L"http://127.0.0.1/photo/late.png"), path(picture.c_str());
    std::thread service([&] { control->OnDownloadFinished(0, 1, url, path); });
    service.join();
    EXPECT_TRUE(control->GetImagePath().empty()) << "shown off the UI thread";
    control.reset();
    Pump(300);
    EXPECT_FALSE(FileExists(m_photo + roundName));

    // The same completion while the control lives is shown once the loop runs.
    control = std::make_unique<SHeadPhotoCtrl>([&roundName] { return roundName; }, kDownload);
    std::thread again([&] { control->OnDownloadFinished(0, 2, url, path); });
    again.join();
    EXPECT_TRUE(PumpUntil([&] { return !control->GetImagePath().empty(); }, 5000));
    EXPECT_TRUE(FileExists(m_photo + roundName));

    struct Owner {
        int calls = 0;
        HRESULT Finished(LONG, LONGLONG, BSTR, BSTR)
        {
            ++calls;
            return 7;
        }
    } owner;
    CComPtr<IDownloadServiceCallback> held;
    {
        CDownloadServiceCallbackPtr<Owner> holder(&owner);
        holder->SetTarget(&Owner::Finished);
        held = holder.GetInterface();
        EXPECT_EQ(7, held->OnDownloadFinished(0, 1, url, path));
    }
    EXPECT_EQ(0, held->OnDownloadFinished(0, 2, url, path));
    EXPECT_EQ(1, owner.calls);
}

TEST_F(HeadPhoto, SecondAddressWithTheSameNameUsesTheCachedPicture)
{
    const std::wstring file = Unique(L"shared") + L".png";
    WritePicture(m_served + file, 32, 32);
    const std::wstring roundName = Unique(L"round") + L".png";
    auto name = [&roundName] { return roundName; };

    SHeadPhotoCtrl first(name, kDownload);
    ASSERT_EQ(S_OK, first.SetUrl(m_filesBase + L"photo/" + file));
    ASSERT_TRUE(PumpUntil([&] { return !first.GetImagePath().empty(); }, 15000));
    SHeadPhotoCtrl second(name, kDownload);
    EXPECT_EQ(S_OK, second.SetUrl(m_filesBase + L"elsewhere/" + file));
    EXPECT_EQ(m_photo + roundName, second.GetImagePath());
    EXPECT_EQ(1, Downloads(file));

    // An empty address clears the picture.
    EXPECT_EQ(S_OK, second.SetUrl(std::wstring()));
    EXPECT_TRUE(second.GetImagePath().empty());
}

TEST_F(HeadPhoto, OperationWindowHeaderShowsTheTeachersPhotoRound)
{
    struct FileServerController : RecordingController {
        std::wstring base;
        std::wstring GetFileServerBase() override { return base; }
    } controller;
    controller.base = m_filesBase;
    // The program's control takes the copy's name from the signed-in teacher's photo path.
    soui::SApplication::GetInstance()->RegisterWindowFactory(L"headctrl", [&controller] {
        return static_cast<soui::SWindow*>(new SHeadPhotoCtrl([&controller] { return controller.photoPath; }, kDownload));
    });

    OperationWindow window(&controller);
    auto* head = static_cast<SHeadPhotoCtrl*>(window.Control(L"img_head"));
    ASSERT_NE(nullptr, head);
    ASSERT_TRUE(head->IsClass(L"headctrl"));
    ASSERT_TRUE(PumpUntil([head] { return !head->GetImagePath().empty(); }, 15000));
    EXPECT_EQ(m_photo + L"teacher.png", head->GetImagePath());
    EXPECT_EQ(0, Alpha(head->GetImagePath(), 0, 0));
    window.Screenshot(L"header_round_photo");
}
