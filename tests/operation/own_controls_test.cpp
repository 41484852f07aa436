// The program's own controls in a host window: the spin item's clamping, the scrolling text's
// frame steps and the icon radio box's frames.
#include <gtest/gtest.h>

#include <soui/SEvents.h>
#include <soui/SHostWnd.h>
#include <soui/SProbe.h>
#include <soui/SRadioBox2.h>
#include <soui/SScrollText.h>

#include "Controls/SConfigSpinItemCtrl.h"
#include "OperationTestSupport.h"

namespace {

// The spin range is 10 to 20 with step 1 and default 19.5. Two scroll texts are far wider than
// their 80-pixel areas, while the third fits in 200 pixels. textOffset "0x18" is hexadecimal and
// is read back as 24.
const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<host name="dlg_controls" title="controls" width="360" height="200" resizable="0">
  <root colorBkgnd="#FFFFFF">
    <configspinitemctrl name="spin_item" pos="0,0,-0,@44" tipText="文件大小" unitDesc="MB" minValue="10"
                        maxValue="20" stepValue="1" defaultValue="19.5"/>
    <scrolltext name="scroll_band" pos="10,50,@80,@24" colorText="#333333">这是一段比区域宽得多的滚动文字</scrolltext>
    <scrolltext name="scroll_return" pos="10,78,@80,@24" rolltype="1" speed="0">这是一段比区域宽得多的滚动文字</scrolltext>
    <scrolltext name="scroll_fits" pos="10,106,@200,@24" align="right" valign="top">短</scrolltext>
    <radio2 name="radio_manual" pos="10,140" skin="skin_check_manual" iconSkin="skin_file_ico" iconPos="6,10"
            textOffset="0x18" colorText="#333333">手动</radio2>
    <radio2 name="radio_computer" pos="140,140" skin="skin_check_computer" checked="1">电脑</radio2>
  </root>
</host>)";

// Hosts the layout above in a real window for the lifetime of one test. Get casts by name without
// checking the class, so callers check for null or the class themselves.
class ControlHost {
public:
    ControlHost()
    {
        InitWindowKit();
        host_.SetLayoutXml(kLayout);
        host_.Create(nullptr);
        // The window is shown without taking focus, and its layout is updated so that rectangles
        // and text widths exist before any test reads them.
        host_.ShowWindow(SW_SHOWNOACTIVATE);
        host_.GetRoot()->UpdateLayout();
    }
    ~ControlHost() { host_.DestroyWindow(); }
    template <class T>
    T* Get(const wchar_t* name)
    {
        return static_cast<T*>(host_.FindChildByName(name));
    }
    soui::SHostWnd host_;
};

}  // namespace

TEST(OwnControls, TheSpinItemStepsWithinItsRange)
{
    ControlHost host;
    SConfigSpinItemCtrl* spin = host.Get<SConfigSpinItemCtrl>(L"spin_item");
    ASSERT_NE(nullptr, spin);
    EXPECT_TRUE(spin->IsClass(L"controlbase"));
    EXPECT_EQ(L"文件大小", host.host_.FindChildByName(L"text_tip_text")->GetWindowText());
    EXPECT_EQ(L"MB", host.host_.FindChildByName(L"text_unit_desc")->GetWindowText());
    // The default 19.5 is shown with two decimals.
    EXPECT_EQ(L"19.50", spin->GetWindowText());
    ScreenshotHost(&host.host_, L"own_controls");

    const auto fire = [&](const wchar_t* name) { soui::SProbe::FireEvent(&host.host_, name, soui::EVT_CMD); };
    // One step up from 19.50 would give 20.50, so it is clamped to the maximum 20.00; a second
    // step stays there.
    fire(L"btn_up");
    EXPECT_EQ(L"20.00", spin->GetWindowText());
    fire(L"btn_up");
    EXPECT_EQ(L"20.00", spin->GetWindowText());
    spin->SetWindowText(L"10.40");
    // 10.40 minus one step would be 9.40, so it is clamped to the minimum 10.00.
    fire(L"btn_down");
    EXPECT_EQ(L"10.00", spin->GetWindowText());
    fire(L"btn_down");
    EXPECT_EQ(L"10.00", spin->GetWindowText());
    double value = 0;
    EXPECT_EQ(S_OK, spin->GetSpinValue(&value));
    EXPECT_DOUBLE_EQ(10.0, value);

    EXPECT_EQ(E_INVALIDARG, spin->SetChildText(nullptr, L"x"));
    EXPECT_EQ(E_FAIL, spin->SetChildText(L"no_such_child", L"x"));
    std::wstring big = L"123456";
    // 123456 is divided by ten thousand to give 12.3456, which is shown with one decimal as 12.3
    // followed by the ten-thousand sign.
    EXPECT_EQ(S_OK, SControlBase::FormatTenThousands(&big));
    EXPECT_EQ(L"12.3万", big);
}

TEST(OwnControls, TheScrollingTextMovesOnePixelEveryThirdFrame)
{
    ControlHost host;
    soui::SScrollText* band = host.Get<soui::SScrollText>(L"scroll_band");
    soui::SScrollText* back = host.Get<soui::SScrollText>(L"scroll_return");
    soui::SScrollText* fits = host.Get<soui::SScrollText>(L"scroll_fits");
    ASSERT_TRUE(band && back && fits);
    // Only text wider than its area scrolls. The short text reports width 0 and never joins the
    // timeline.
    ASSERT_GT(band->GetTextWidth(), 80);
    EXPECT_TRUE(band->IsOnTimeline());
    EXPECT_EQ(0, fits->GetTextWidth());
    EXPECT_FALSE(fits->IsOnTimeline());

    // Speed 20: one pixel every third frame.
    std::vector<int> offsets;
    for (int frame = 0; frame < 9; ++frame) {
        // Each call advances one frame of the host's interval, and the offset is sampled after
        // each call.
        band->OnNextFrame(soui::SHostWnd::kTimelineIntervalMs);
        offsets.push_back(band->GetOffset());
    }
    // The offset rises by one on the 3rd, 6th and 9th frames.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}), offsets);
    ScreenshotHost(&host.host_, L"scroll_text_step");

    // Speed 0, rolltype 1: from just outside the right edge, a pixel a frame, and back there after
    // a full pass.
    EXPECT_EQ(-80, back->GetOffset());
    // At speed 0 the offset moves one pixel per call, whatever interval is passed.
    back->OnNextFrame(10);
    EXPECT_EQ(-79, back->GetOffset());
    const int width = back->GetTextWidth();
    // The loop runs until the offset reaches the text width. One more frame then wraps it to -80,
    // the negative of the area's width.
    while (back->GetOffset() < width)
        back->OnNextFrame(10);
    back->OnNextFrame(10);
    EXPECT_EQ(-80, back->GetOffset());

    // rolltype 0 starts again at 0 after a pass.
    while (band->GetOffset() < band->GetTextWidth())
        band->OnNextFrame(10);
    // Three frames are one step at the band's speed, and that step wraps rolltype 0 back to 0.
    for (int i = 0; i < 3; ++i)
        band->OnNextFrame(10);
    EXPECT_EQ(0, band->GetOffset());

    // Hidden, it leaves the timeline; shown again, it returns.
    band->SetVisible(FALSE, TRUE);
    EXPECT_FALSE(band->IsOnTimeline());
    band->SetVisible(TRUE, TRUE);
    EXPECT_TRUE(band->IsOnTimeline());
    // A new text that fits stops the scrolling.
    band->SetWindowText(L"短");
    EXPECT_EQ(0, band->GetTextWidth());
    EXPECT_EQ(0, band->GetOffset());
}

TEST(OwnControls, TheRadioBoxShowsItsFrameForItsState)
{
    ControlHost host;
    soui::SRadioBox2* manual = host.Get<soui::SRadioBox2>(L"radio_manual");
    soui::SRadioBox2* computer = host.Get<soui::SRadioBox2>(L"radio_computer");
    ASSERT_TRUE(manual && computer);
    EXPECT_TRUE(manual->IsClass(L"radio"));
    ASSERT_NE(nullptr, manual->GetButtonSkin());
    ASSERT_NE(nullptr, manual->GetIconSkin());
    EXPECT_EQ(6, manual->GetIconPos().x);
    EXPECT_EQ(10, manual->GetIconPos().y);
    EXPECT_EQ(24, manual->GetTextOffset());
    // The layout gives the radio only a position, so its size comes from its button skin.
    const SIZE skin = manual->GetButtonSkin()->GetSkinSize();
    const RECT rect = manual->GetWindowRect();
    EXPECT_EQ(skin.cx, rect.right - rect.left);
    EXPECT_EQ(skin.cy, rect.bottom - rect.top);

    // Frame 0 is normal, 1 is hover and 2 is pushed or checked; radio_computer starts checked, so
    // it starts at frame 2.
    EXPECT_EQ(0, manual->GetFrame());
    EXPECT_EQ(2, computer->GetFrame());
    manual->ModifyState(soui::WndState_Hover, 0);
    EXPECT_EQ(1, manual->GetFrame());
    manual->ModifyState(soui::WndState_PushDown, 0);
    EXPECT_EQ(2, manual->GetFrame());
    // The pushed state is cleared again, so the states checked below come only from the real mouse
    // sequence.
    manual->ModifyState(0, soui::WndState_PushDown);
    // A click selects it (frame 2, also while hovered) and unselects the other.
    const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    // The move comes first, so the radio is hovered as it would be under a real pointer; the down
    // and up then complete the click.
    host.host_.SendMessage(WM_MOUSEMOVE, 0, point);
    host.host_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, point);
    host.host_.SendMessage(WM_LBUTTONUP, 0, point);
    EXPECT_TRUE(manual->IsChecked());
    EXPECT_EQ(2, manual->GetFrame());
    EXPECT_FALSE(computer->IsChecked());
    EXPECT_EQ(0, computer->GetFrame());
    ScreenshotHost(&host.host_, L"radio_box_frames");
}
