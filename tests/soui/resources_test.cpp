// The application's resources: value tables, styles, images, icons, and a program's own
// control class registered with the kit.
#include "kit_test_support.h"

#include <gtest/gtest.h>

using namespace soui;
using namespace kit_test;

namespace {

// A program's control: builds its children itself and paints itself.
class ProbeCtrl : public SWindow {
    // The third test expects IsClass(L"window") to hold on an instance, so class checks reach the
    // SWindow base named here.
    KIT_CLASS_NAME(ProbeCtrl, SWindow, L"probectrl")
public:
    // Stores url and still hands every attribute, url included, to SWindow, which is why the test
    // finds the URL both in the field and through GetAttribute, and why other attributes such as
    // the text colour take effect.
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE) override
    {
        if (name == L"url")
            url = value;
        return SWindow::SetAttribute(name, value, loading);  // the kit finishes the attribute
    }

    // Handles WM_PAINT itself: it counts the paint and fills its window rectangle through the
    // render target carried in wParam, and SWindow::ProcessSwndMessage is not called for it. Every
    // other message goes to SWindow.
    BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_PAINT) {
            ++paints;
            auto* target = reinterpret_cast<SRenderTarget*>(wParam);
            // Alpha sits in the top byte, as #11223380 resolving to 0x80112233 shows, so this is
            // opaque 0x00FF00, the value the third test reads at (12, 12).
            target->FillSolidRect(GetWindowRect(), 0xFF00FF00);
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(message, wParam, lParam, result);
    }

    std::wstring url;
    int paints = 0;

protected:
    // Builds the children from a separate layout resource at creation; returning -1 when that
    // layout cannot be loaded fails the creation. The test looks for included_text among these
    // children.
    int OnCreate() override
    {
        pugi::xml_document doc;
        if (!SApplication::GetInstance()->LoadXmlDocument(doc, L"LAYOUT:panel_part"))
            return -1;
        CreateChildren(doc.document_element());
        return 0;
    }
};

}  // namespace

TEST(Resources, ValueTablesStylesAndReferencesResolve)
{
    SApplication* app = SApplication::GetInstance();
    EXPECT_EQ(L"Ombi测试窗口", app->GetString(L"title"));
    EXPECT_EQ(L"扫描答题卡", app->ResolveText(L"@string/scan"));
    EXPECT_EQ(L"plain", app->ResolveText(L"plain"));
    // An unknown reference resolves to empty text, while text without @ comes back unchanged.
    EXPECT_EQ(L"", app->ResolveText(L"@string/missing"));
    DWORD color = 0;
    EXPECT_TRUE(app->ResolveColor(L"@color/teal", &color));
    EXPECT_EQ(0xFF1FB5ABu, color);
    // The last byte of the literal is the alpha and moves to the top: 11 22 33 80 becomes
    // 0x80112233.
    EXPECT_TRUE(app->ResolveColor(L"#11223380", &color));
    EXPECT_EQ(0x80112233u, color);
    EXPECT_FALSE(app->ResolveColor(L"@color/missing", &color));
    // A colour name such as red is refused.
    EXPECT_FALSE(app->ResolveColor(L"red", &color));

    ASSERT_NE(nullptr, app->GetSkin(L"skin_border"));
    EXPECT_TRUE(app->GetSkin(L"skin_border")->IsClass(L"imgframe"));
    EXPECT_TRUE(app->GetSkin(L"skin_border")->IsClass(L"imglist"));
    ASSERT_NE(nullptr, app->GetSkin(L"skin_btn_states"));
    // With four states side by side in 40 pixels, each state is 10 pixels wide.
    EXPECT_EQ(40, app->GetSkin(L"skin_btn_states")->GetSkinSize().cx) << "four states side by side";
    EXPECT_EQ(4, app->GetSkin(L"skin_btn_states")->GetStates());
    EXPECT_EQ(nullptr, app->GetSkin(L"skin_missing"));

    // MakeHost gives an empty pointer when the layout cannot be made into a host, which stops the
    // test.
    auto host = MakeHost(L"LAYOUT:dlg_search");
    ASSERT_TRUE(host);
    SWindow* styled = host->FindChildByName(L"styled");
    EXPECT_EQ(0xFF666666u, styled->GetTextColor()) << "from the style class";
    EXPECT_EQ(12, styled->GetFontDesc().size) << "the style's adding:-2 on the default 14";
    EXPECT_EQ(L"微软雅黑", styled->GetFontDesc().face);
}

TEST(Resources, ImagesAndIconsLoadAndOtherDataIsNoImage)
{
    SApplication* app = SApplication::GetInstance();
    auto badge = app->LoadSkinImage(L"IMGX:png_badge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(24u, badge->GetWidth());
    EXPECT_EQ(badge, app->LoadSkinImage(L"png_badge")) << "IMGX is the default type, and images are shared";
    EXPECT_EQ(nullptr, app->LoadSkinImage(L"LAYOUT:dlg_events")) << "a layout is no picture";
    EXPECT_EQ(nullptr, app->LoadSkinImage(L"IMGX:missing"));

    // Each size is requested by name suffix, and the bitmap made from the icon must be that many
    // pixels wide; each icon is destroyed after its check.
    for (int size : {16, 32}) {
        HICON icon = app->LoadIconRes(L"ICON_LOGO:" + std::to_wstring(size));
        ASSERT_NE(nullptr, icon) << size;
        auto bitmap = BitmapFromIcon(icon);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(static_cast<UINT>(size), bitmap->GetWidth());
        DestroyIcon(icon);
    }
    EXPECT_EQ(nullptr, app->LoadIconRes(L"ICON_MISSING:16"));

    pugi::xml_document doc;
    // The layout that LoadSkinImage refused loads as XML, with host as its root element.
    EXPECT_TRUE(app->LoadXmlDocument(doc, L"LAYOUT:dlg_events"));
    EXPECT_STREQ("host", doc.document_element().name());
    EXPECT_FALSE(app->LoadXmlDocument(doc, L"LAYOUT:missing"));
}

TEST(Resources, AProgramsControlClassBuildsAndPaintsItself)
{
    SApplication* app = SApplication::GetInstance();
    // Registration comes before the layout is loaded so that dlg_custom can create this class.
    ASSERT_TRUE(app->RegisterWindowClass<ProbeCtrl>());
    auto host = MakeHost(L"LAYOUT:dlg_custom");
    ASSERT_TRUE(host);
    EXPECT_EQ(nullptr, host->FindChildByName(L"unknown_element")) << "an unknown element makes no control";

    ProbeCtrl* custom = host->FindChildByName2<ProbeCtrl>(L"custom");
    ASSERT_NE(nullptr, custom);
    EXPECT_TRUE(custom->IsClass(L"window"));
    EXPECT_EQ(L"http://127.0.0.1/a.png", custom->url);
    EXPECT_EQ(L"http://127.0.0.1/a.png", custom->GetAttribute(L"url")) << "the kit keeps it too";
    EXPECT_EQ(0xFFFF0000u, custom->GetTextColor()) << "other attributes are the kit's";
    EXPECT_NE(nullptr, custom->FindChildByName(L"included_text")) << "children made in WM_CREATE";

    // PixelAt reads the host's rendering, where ProbeCtrl's fill shows at (12, 12); paints
    // confirms that the override ran.
    EXPECT_EQ(0x00FF00u, PixelAt(host.get(), POINT{12, 12}));
    EXPECT_GT(custom->paints, 0);
}
