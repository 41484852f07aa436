/*
 * SApplication is the process-wide registry behind the kit. Its constructor registers the native
 * host window class and the factories that turn layout element names into controls and skins.
 * Resources are named "TYPE:name" and looked up across the registered providers, newest first,
 * with the system provider consulted last. Adding a provider with a uidef loads the default font,
 * the named strings, colors and skins, and the style classes from that provider only. Decoded skin
 * images are cached by resource name, and Run drives the message loop.
 */
#include "soui/SApplication.h"

#include "soui/SButton.h"
#include "soui/SCaption.h"
#include "soui/SCheckBox.h"
#include "soui/SGifPlayer.h"
#include "soui/SHostWnd.h"
#include "soui/SIconWnd.h"
#include "soui/SImageButton.h"
#include "soui/SImageWnd.h"
#include "soui/SLink.h"
#include "soui/SComboView.h"
#include "soui/SProgress.h"
#include "soui/SRadioBox.h"
#include "soui/SRichEdit.h"
#include "soui/SSpinButtonCtrl.h"
#include "soui/STabCtrl.h"
#include "soui/STileView.h"
#include "soui/SSkinGif.h"
#include "soui/SSkinImgFrame.h"
#include "soui/SSkinImgList.h"
#include "soui/SStatic.h"
#include "soui/SUtils.h"
#include "soui/SWindow.h"

#include <shlwapi.h>

#include <algorithm>

namespace soui {

namespace {

// Set by each constructor and cleared only by the destructor of that same instance, so GetInstance
// answers the most recently constructed application.
SApplication* g_application = nullptr;

// "TYPE:name" into its parts; without a colon the default type is used.
void SplitResId(const std::wstring& resId, LPCWSTR defaultType, std::wstring* type, std::wstring* name)
{
    // Only the first colon splits: "LAYOUT:main:x" gives type "LAYOUT" and name "main:x"; with no
    // colon and a null default the type is empty.
    size_t colon = resId.find(L':');
    if (colon == std::wstring::npos) {
        *type = defaultType ? defaultType : L"";
        *name = resId;
    } else {
        *type = resId.substr(0, colon);
        *name = resId.substr(colon + 1);
    }
}

bool ParseDocument(pugi::xml_document& doc, const std::vector<BYTE>& buffer)
{
    // Forces UTF-8 decoding, so every layout, uidef and value document is read as UTF-8 bytes.
    return doc.load_buffer(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_utf8);
}

}  // namespace

SApplication::SApplication(HINSTANCE module, LPCWSTR hostName) : module_(module), hostName_(hostName)
{
    g_application = this;

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = SHostWnd::HostWndProc;
    windowClass.hInstance = module_;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = hostName_.c_str();
    // Zero when registration fails; the destructor unregisters the class only when this is
    // non-zero.
    hostClass_ = RegisterClassExW(&windowClass);

    RegisterWindowClass<SWindow>();
    RegisterWindowClass<SStatic>();
    RegisterWindowClass<SCaption>();
    RegisterWindowClass<SImageWnd>();
    RegisterWindowClass<SImageButton>();
    RegisterWindowClass<SButton>();
    RegisterWindowClass<SLink>();
    RegisterWindowClass<SCheckBox>();
    RegisterWindowClass<SIconWnd>();
    RegisterWindowClass<SRichEdit>();
    RegisterWindowClass<SRadioBox>();
    RegisterWindowClass<SGifPlayer>();
    RegisterWindowClass<STabCtrl>();
    RegisterWindowClass<STabPage>();
    RegisterWindowClass<STileView>();
    RegisterWindowClass<SComboView>();
    RegisterWindowClass<SProgress>();
    RegisterWindowClass<SSpinButtonCtrl>();

    RegisterSkinClass<SSkinImgList>();
    RegisterSkinClass<SSkinGif>();
    // "image" builds the same class as "imglist", with its default single state.
    RegisterSkinFactory(L"image", [] { return static_cast<SSkinObjBase*>(new SSkinImgList); });
    RegisterSkinClass<SSkinImgFrame>();
}

SApplication::~SApplication()
{
    skins_.clear();
    images_.clear();
    fontPool_.Clear();
    providers_.clear();
    systemProvider_.reset();
    if (hostClass_)
        UnregisterClassW(hostName_.c_str(), module_);
    if (g_application == this)
        g_application = nullptr;
}

SApplication* SApplication::GetInstance()
{
    return g_application;
}

bool SApplication::RegisterWindowFactory(const std::wstring& className, std::function<SWindow*()> create)
{
    if (className.empty() || !create)
        return false;
    // A repeated class name replaces the earlier factory; an empty name or an empty function is
    // refused.
    windowFactories_[className] = std::move(create);
    return true;
}

bool SApplication::HasWindowClass(const std::wstring& className) const
{
    return windowFactories_.count(className) != 0;
}

SWindow* SApplication::CreateWindowByName(const std::wstring& className) const
{
    auto found = windowFactories_.find(className);
    // Null for a name no factory was registered under; otherwise whatever the factory returns.
    return found == windowFactories_.end() ? nullptr : found->second();
}

bool SApplication::RegisterSkinFactory(const std::wstring& className, std::function<SSkinObjBase*()> create)
{
    if (className.empty() || !create)
        return false;
    skinFactories_[className] = std::move(create);
    return true;
}

SSkinObjBase* SApplication::CreateSkinByName(const std::wstring& className) const
{
    auto found = skinFactories_.find(className);
    return found == skinFactories_.end() ? nullptr : found->second();
}

void SApplication::LoadSystemNamedResource(IResProvider* provider)
{
    // The system provider is consulted after every added provider; setting a new one releases the
    // previous one.
    systemProvider_.reset(provider);
}

BOOL SApplication::AddResProvider(IResProvider* provider, LPCWSTR uidef)
{
    if (!provider)
        return FALSE;
    // Added providers are searched newest first, so a later provider overrides an earlier one that
    // has the same resource.
    providers_.emplace_back(provider);
    // The uidef is read from this provider alone, not through the whole provider chain.
    if (uidef && *uidef)
        LoadUidef(provider, uidef);
    return TRUE;
}

BOOL SApplication::RemoveResProvider(IResProvider* provider)
{
    auto found = std::find_if(providers_.begin(), providers_.end(),
                              [provider](const std::unique_ptr<IResProvider>& p) { return p.get() == provider; });
    if (found == providers_.end())
        return FALSE;
    // Erasing the owning pointer deletes the provider, but strings, colors, skins and styles it
    // already supplied stay loaded.
    providers_.erase(found);
    return TRUE;
}

bool SApplication::ProviderBuffer(IResProvider* provider, const std::wstring& resId, std::vector<BYTE>* buffer) const
{
    std::wstring type, name;
    // Passing an empty default type means a resource id without a colon is looked up with an empty
    // type, and only in this one provider.
    SplitResId(resId, L"", &type, &name);
    return provider->GetRawBuffer(type, name, buffer);
}

bool SApplication::GetRawBuffer(const std::wstring& resId, std::vector<BYTE>* buffer, LPCWSTR defaultType) const
{
    std::wstring type, name;
    SplitResId(resId, defaultType, &type, &name);
    // With two providers that both hold "LAYOUT:main", the one added last answers.
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if ((*it)->GetRawBuffer(type, name, buffer))
            return true;
    }
    return systemProvider_ && systemProvider_->GetRawBuffer(type, name, buffer);
}

bool SApplication::LoadXmlDocument(pugi::xml_document& doc, const std::wstring& resId) const
{
    std::vector<BYTE> buffer;
    // A bare layout name such as "main" is looked up as "LAYOUT:main".
    return GetRawBuffer(resId, &buffer, L"LAYOUT") && ParseDocument(doc, buffer);
}

std::shared_ptr<Gdiplus::Bitmap> SApplication::LoadSkinImage(const std::wstring& resId)
{
    std::wstring type, name;
    SplitResId(resId, L"IMGX", &type, &name);
    // The cache key is upper-cased, so "imgx:Btn" and "IMGX:btn" share one entry, and a bare "btn"
    // maps to "IMGX:BTN".
    std::wstring key = type + L":" + name;
    CharUpperBuffW(&key[0], static_cast<DWORD>(key.size()));
    auto cached = images_.find(key);
    // Only successful loads are cached, so a missing or undecodable image is looked up again on
    // each request.
    if (cached != images_.end())
        return cached->second;
    std::vector<BYTE> buffer;
    if (!GetRawBuffer(resId, &buffer, L"IMGX"))
        return nullptr;
    IStream* stream = SHCreateMemStream(buffer.data(), static_cast<UINT>(buffer.size()));
    if (!stream)
        return nullptr;
    std::shared_ptr<Gdiplus::Bitmap> result;
    {
        Gdiplus::Bitmap decoded(stream);
        // An image that fails to decode or has a zero width or height yields null.
        if (decoded.GetLastStatus() == Gdiplus::Ok && decoded.GetWidth() > 0 && decoded.GetHeight() > 0) {
            // A copy of our own, so that the stream can go.
            const INT width = decoded.GetWidth(), height = decoded.GetHeight();
            // Drawing the decoded image into a 32bpp premultiplied bitmap with SourceCopy stores
            // its alpha unblended; the inner block destroys the decoded bitmap before the stream
            // is released.
            result = std::make_shared<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
            Gdiplus::Graphics graphics(result.get());
            graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
            graphics.DrawImage(&decoded, 0, 0, width, height);
        }
    }
    stream->Release();
    if (result)
        images_[key] = result;
    return result;
}

HICON SApplication::LoadIconRes(const std::wstring& iconSpec) const
{
    std::wstring name = iconSpec;
    int size = 0;
    // The size comes after the last colon: "ICON:app:32" gives name "ICON:app" and size 32, and
    // the "ICON:" prefix is then removed, leaving "app".
    size_t colon = iconSpec.rfind(L':');
    if (colon != std::wstring::npos) {
        name = iconSpec.substr(0, colon);
        size = ParseInt(iconSpec.substr(colon + 1), 0);
    }
    if (name.compare(0, 5, L"ICON:") == 0)
        name = name.substr(5);
    for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
        if (HICON icon = (*it)->LoadIcon(name, size))
            return icon;
    }
    return systemProvider_ ? systemProvider_->LoadIcon(name, size) : nullptr;
}

void SApplication::InitXmlNamedID(const SNamedIdEntry* entries, int count, BOOL sorted)
{
    // Replaces the whole table; if the same name appears twice, the later entry wins.
    namedIds_.clear();
    for (int i = 0; entries && i < count; ++i)
        namedIds_[entries[i].name] = entries[i].value;
}

int SApplication::Name2ID(const std::wstring& name) const
{
    auto found = namedIds_.find(name);
    // Unknown names map to 0.
    return found == namedIds_.end() ? 0 : found->second;
}

std::wstring SApplication::GetString(const std::wstring& name) const
{
    auto found = strings_.find(name);
    return found == strings_.end() ? std::wstring() : found->second;
}

bool SApplication::GetColor(const std::wstring& name, DWORD* argb) const
{
    auto found = colors_.find(name);
    if (found == colors_.end())
        return false;
    *argb = found->second;
    return true;
}

SSkinObjBase* SApplication::GetSkin(const std::wstring& name) const
{
    auto found = skins_.find(name);
    return found == skins_.end() ? nullptr : found->second.get();
}

std::wstring SApplication::ResolveText(const std::wstring& value) const
{
    // "@string/title" resolves to the string named "title" (empty when that string is unknown);
    // any other text is returned unchanged.
    static const std::wstring prefix = L"@string/";
    if (value.compare(0, prefix.size(), prefix) == 0)
        return GetString(value.substr(prefix.size()));
    return value;
}

bool SApplication::ResolveColor(const std::wstring& value, DWORD* argb) const
{
    static const std::wstring prefix = L"@color/";
    // "@color/x" reads a named color; anything else must parse as "#RRGGBB" or "#RRGGBBAA".
    if (value.compare(0, prefix.size(), prefix) == 0)
        return GetColor(value.substr(prefix.size()), argb);
    return ParseColor(value, argb);
}

pugi::xml_node SApplication::GetStyle(const std::wstring& name) const
{
    auto found = styles_.find(name);
    return found == styles_.end() ? pugi::xml_node() : found->second;
}

void SApplication::LoadUidef(IResProvider* provider, const std::wstring& uidef)
{
    std::vector<BYTE> buffer;
    pugi::xml_document doc;
    if (!ProviderBuffer(provider, uidef, &buffer) || !ParseDocument(doc, buffer))
        return;
    pugi::xml_node root = doc.document_element();
    // Only face and size are read; a missing attribute keeps the SFontDesc default, and so does a
    // size that is not a number.
    if (pugi::xml_node font = root.child("font")) {
        SFontDesc base;
        if (font.attribute("face"))
            base.face = Utf8ToWide(font.attribute("face").value());
        if (font.attribute("size"))
            base.size = ParseInt(Utf8ToWide(font.attribute("size").value()), base.size);
        defaultFont_ = base;
    }
    // Each of the string, color and skin children names, in its src attribute, a value document
    // held by the same provider.
    for (const char* kind : {"string", "color", "skin"}) {
        if (pugi::xml_node node = root.child(kind))
            LoadValues(provider, Utf8ToWide(kind), Utf8ToWide(node.attribute("src").value()));
    }
    if (pugi::xml_node style = root.child("style")) {
        // The copied document is kept in styleDocs_ so that the node handles stored in styles_
        // stay valid after doc is destroyed; a class name seen again replaces the earlier entry.
        auto copy = std::make_unique<pugi::xml_document>();
        copy->append_copy(style);
        for (pugi::xml_node cls : copy->first_child().children("class"))
            styles_[Utf8ToWide(cls.attribute("name").value())] = cls;
        styleDocs_.push_back(std::move(copy));
    }
}

void SApplication::LoadValues(IResProvider* provider, const std::wstring& kind, const std::wstring& resId)
{
    std::vector<BYTE> buffer;
    pugi::xml_document doc;
    if (resId.empty() || !ProviderBuffer(provider, resId, &buffer) || !ParseDocument(doc, buffer))
        return;
    // Comments, text nodes and entries without a name are skipped; a repeated name replaces the
    // earlier value or skin.
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_element)
            continue;
        std::wstring name = Utf8ToWide(node.attribute("name").value());
        if (name.empty())
            continue;
        if (kind == L"string") {
            strings_[name] = Utf8ToWide(node.attribute("value").value());
        } else if (kind == L"color") {
            DWORD argb = 0;
            // A value that is not a valid color is dropped silently.
            if (ParseColor(Utf8ToWide(node.attribute("value").value()), &argb))
                colors_[name] = argb;
        } else {
            // The element name picks the skin class, so <imgframe name="btn" .../> builds an
            // SSkinImgFrame; elements with unknown names are skipped.
            std::unique_ptr<SSkinObjBase> skin(CreateSkinByName(Utf8ToWide(node.name())));
            if (!skin)
                continue;
            for (pugi::xml_attribute attribute : node.attributes())
                skin->SetAttribute(Utf8ToWide(attribute.name()), Utf8ToWide(attribute.value()));
            // Called only after every attribute, including the name, has been set.
            skin->OnInitFinished();
            skins_[name] = std::move(skin);
        }
    }
}

int SApplication::Run(HWND mainWindow)
{
    // A loop factory both creates and destroys the loop; without one, a default SMessageLoop on
    // the stack runs instead.
    if (loopFactory_) {
        SMessageLoop* loop = loopFactory_->CreateMsgLoop();
        int result = loop->Run();
        loopFactory_->DestroyMsgLoop(loop);
        return result;
    }
    SMessageLoop loop;
    return loop.Run();
}

}  // namespace soui
