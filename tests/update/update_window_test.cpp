// The update window on its own, against a recording controller: its states, the progress, the
// installation at 100 %, the buttons and the cancel confirmation.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <soui/SMessageBox.h>
#include <soui/SProbe.h>
#include <soui/SProgress.h>

#include "OperationTestSupport.h"
#include "UIImp.h"
#include "UpgradeDlg/UpgradeDlg.h"

namespace {

class RecordingUIEvent : public IOmbiUIEvent {
public:
    std::vector<std::string> calls;
    void StartDownloadUpdate() override { calls.push_back("start"); }
    void CancelDownloadUpdate() override { calls.push_back("cancel"); }
    void InstallUpdate(std::string setupPath) override { calls.push_back("install " + setupPath); }
};

// The progress message as the controller posts it: the receiver deletes the block.
void SendProgress(CUpgradeDlg& window, int percent, const char* path)
{
    char* block = new char[strlen(path) + 1];
    strcpy(block, path);
    window.SendMessage(WM_UPGRADE_PROGRESS, percent, reinterpret_cast<LPARAM>(block));
}

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitWindowKit();
        m_window.SetUIEvent(&m_event);
        RECT empty = {};
        ASSERT_NE(nullptr, m_window.Create(nullptr, empty));
        m_window.SendMessage(WM_INITDIALOG);
    }
    void TearDown() override
    {
        soui::SetMessageBoxHandler(nullptr);
        if (m_window.IsWindow())
            m_window.DestroyWindow();
        // The window is the application's main window: its end posts the loop's quit.
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    int Progress()
    {
        auto* bar = m_window.FindChildByName2<soui::SProgress>(L"prog_update");
        return bar ? bar->GetValue() : -1;
    }
    void AnswerMessageBoxes(int answer)
    {
        soui::SetMessageBoxHandler([this, answer](HWND, const std::wstring& text, const std::wstring& caption, UINT type) {
            m_boxes.push_back(text + L"|" + caption + L"|" + std::to_wstring(type));
            return answer;
        });
    }

    RecordingUIEvent m_event;
    CUpgradeDlg m_window;
    std::vector<std::wstring> m_boxes;
};

}  // namespace

TEST_F(UpdateWindowTest, OpensDownloadingAndInstallsWithoutAClickAtHundred)
{
    RECT rect = {};
    GetWindowRect(m_window.m_hWnd, &rect);
    EXPECT_EQ(450, rect.right - rect.left);
    EXPECT_EQ(280, rect.bottom - rect.top);
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, m_window.GetState());
    EXPECT_EQ(std::vector<std::string>{"start"}, m_event.calls);
    EXPECT_EQ(L"1.8.8", m_window.FindChildByName(L"text_version_update")->GetWindowText());

    SendProgress(m_window, 40, "C:\\data\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe");
    EXPECT_EQ(40, Progress());
    EXPECT_EQ(1u, m_event.calls.size());
    SendProgress(m_window, 99, "C:\\data\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe");
    EXPECT_EQ(1u, m_event.calls.size());
    SendProgress(m_window, 100, "C:\\data\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe");
    EXPECT_EQ(100, Progress());
    ASSERT_EQ(2u, m_event.calls.size());
    EXPECT_EQ("install C:\\data\\OmbiMarkingUpgrade\\OmbiMarking_Setup.exe", m_event.calls[1]);
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, m_window.GetState());
}

TEST_F(UpdateWindowTest, FailureAfterProgressShowsTheFailedCaptionAndRetryDownloadsAgain)
{
    SendProgress(m_window, 40, "C:\\setup.exe");
    m_window.SendMessage(WM_COMMAND, 1, 0);
    EXPECT_EQ(CUpgradeDlg::kStateFailed, m_window.GetState());
    EXPECT_EQ(L"下载更新文件失败", m_window.FindChildByName(L"text_update_failed")->GetWindowText());

    ASSERT_TRUE(soui::SProbe::FireEvent(&m_window, L"btn_update_retry", soui::EVT_CMD));
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, m_window.GetState());
    EXPECT_EQ((std::vector<std::string>{"start", "start"}), m_event.calls);
    SendProgress(m_window, 5, "C:\\setup.exe");
    EXPECT_EQ(5, Progress());

    // The buttons of the captions nothing shows still do their work.
    ASSERT_TRUE(soui::SProbe::FireEvent(&m_window, L"btn_update_exit", soui::EVT_CMD));
    EXPECT_EQ(CUpgradeDlg::kStateFailed, m_window.GetState());
    ASSERT_TRUE(soui::SProbe::FireEvent(&m_window, L"btn_update", soui::EVT_CMD));
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, m_window.GetState());
    ASSERT_TRUE(soui::SProbe::FireEvent(&m_window, L"btn_update_install", soui::EVT_CMD));
    EXPECT_EQ("install C:\\setup.exe", m_event.calls.back());
    m_window.ShowState(CUpgradeDlg::kStateInstall);
    EXPECT_EQ(CUpgradeDlg::kStateInstall, m_window.GetState());
    m_window.ShowState(CUpgradeDlg::kStateOffer);
    EXPECT_EQ(CUpgradeDlg::kStateOffer, m_window.GetState());
}

TEST_F(UpdateWindowTest, CancelNeedsConfirmation)
{
    AnswerMessageBoxes(IDCANCEL);
    ASSERT_TRUE(soui::SProbe::FireEvent(&m_window, L"btn_update_close", soui::EVT_CMD));
    m_window.SendMessage(WM_CLOSE);
    ASSERT_EQ(2u, m_boxes.size());
    EXPECT_EQ(L"确认要取消更新吗？|提示:|" + std::to_wstring(MB_OKCANCEL), m_boxes[0]);
    EXPECT_TRUE(m_window.IsWindow());
    EXPECT_EQ(CUpgradeDlg::kStateDownloading, m_window.GetState());
    EXPECT_EQ(std::vector<std::string>{"start"}, m_event.calls);

    AnswerMessageBoxes(IDOK);
    m_window.SendMessage(WM_CLOSE);
    EXPECT_EQ((std::vector<std::string>{"start", "cancel"}), m_event.calls);
    EXPECT_FALSE(m_window.IsWindow());
}
