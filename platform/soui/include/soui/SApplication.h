// The kit's application object: one per process, made before any host window. It holds the
// host window class, the window and skin factories, the resource providers with the values
// they bring (strings, colours, skins, styles, the default font), the named-ID table and the
// translator.
#pragma once

#include "soui/SFont.h"
#include "soui/SMessageLoop.h"
#include "soui/SResProvider.h"
#include "soui/SSkinObjBase.h"

#include <pugixml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace soui {

class SWindow;

// One record of a program's named-ID table: a control name and its id.
struct SNamedIdEntry {
    wchar_t name[52];
    int value;
};

class SApplication {
public:
    // Registers the host window class under hostName and the kit's own control and skin classes.
    explicit SApplication(HINSTANCE module, LPCWSTR hostName = L"SOUIHOST");
    ~SApplication();
    SApplication(const SApplication&) = delete;
    SApplication& operator=(const SApplication&) = delete;

    static SApplication* GetInstance();

    HINSTANCE GetModule() const { return module_; }
    const std::wstring& GetHostName() const { return hostName_; }

    // Window classes by their layout element name.
    template <class T>
    bool RegisterWindowClass()
    {
        return RegisterWindowFactory(T::GetClassName(), [] { return static_cast<SWindow*>(new T); });
    }
    bool RegisterWindowFactory(const std::wstring& className, std::function<SWindow*()> create);
    bool HasWindowClass(const std::wstring& className) const;
    SWindow* CreateWindowByName(const std::wstring& className) const;

    template <class T>
    bool RegisterSkinClass()
    {
        return RegisterSkinFactory(T::GetClassName(), [] { return static_cast<SSkinObjBase*>(new T); });
    }
    bool RegisterSkinFactory(const std::wstring& className, std::function<SSkinObjBase*()> create);
    SSkinObjBase* CreateSkinByName(const std::wstring& className) const;

    // Resource providers; the application owns them. The system provider is searched last.
    // A provider added with an index ("uidef:xml_init") also brings that document's values.
    void LoadSystemNamedResource(IResProvider* provider);
    BOOL AddResProvider(IResProvider* provider, LPCWSTR uidef = L"uidef:xml_init");
    BOOL RemoveResProvider(IResProvider* provider);

    // Resource ids are "TYPE:name"; without a type, the default type of the call is used.
    bool GetRawBuffer(const std::wstring& resId, std::vector<BYTE>* buffer, LPCWSTR defaultType) const;
    bool LoadXmlDocument(pugi::xml_document& doc, const std::wstring& resId) const;  // LAYOUT
    std::shared_ptr<Gdiplus::Bitmap> LoadSkinImage(const std::wstring& resId);       // IMGX
    // "ICON_LOGO:32" (name and size) or a plain name (system default size). The caller owns it.
    HICON LoadIconRes(const std::wstring& iconSpec) const;

    // The named-ID table (names sorted when sorted is TRUE).
    void InitXmlNamedID(const SNamedIdEntry* entries, int count, BOOL sorted);
    int Name2ID(const std::wstring& name) const;

    // Value tables.
    std::wstring GetString(const std::wstring& name) const;
    bool GetColor(const std::wstring& name, DWORD* argb) const;
    SSkinObjBase* GetSkin(const std::wstring& name) const;
    // "@string/name" becomes the string, other text stays.
    std::wstring ResolveText(const std::wstring& value) const;
    // "@color/name" or "#RRGGBB[AA]".
    bool ResolveColor(const std::wstring& value, DWORD* argb) const;
    // The attributes of a style class ("class" attribute of controls); empty when unknown.
    pugi::xml_node GetStyle(const std::wstring& name) const;

    const SFontDesc& GetDefaultFont() const { return defaultFont_; }
    SFontPool* GetFontPool() { return &fontPool_; }

    // The translator: texts are shown as they are written.
    std::wstring Translate(const std::wstring& text, const std::wstring& context = std::wstring()) const
    {
        return text;
    }

    // Runs a message loop (one from the factory when set) until WM_QUIT; returns its code.
    void SetMsgLoopFactory(SMsgLoopFactory* factory) { loopFactory_ = factory; }
    SMsgLoopFactory* GetMsgLoopFactory() const { return loopFactory_; }
    int Run(HWND mainWindow);

    // The test probe of host windows (off by default): see SProbe.h.
    void EnableProbe(bool enabled) { probeEnabled_ = enabled; }
    bool IsProbeEnabled() const { return probeEnabled_; }

private:
    void LoadUidef(IResProvider* provider, const std::wstring& uidef);
    void LoadValues(IResProvider* provider, const std::wstring& kind, const std::wstring& resId);
    bool ProviderBuffer(IResProvider* provider, const std::wstring& resId, std::vector<BYTE>* buffer) const;

    HINSTANCE module_;
    std::wstring hostName_;
    ATOM hostClass_ = 0;
    std::map<std::wstring, std::function<SWindow*()>> windowFactories_;
    std::map<std::wstring, std::function<SSkinObjBase*()>> skinFactories_;
    std::unique_ptr<IResProvider> systemProvider_;
    std::vector<std::unique_ptr<IResProvider>> providers_;  // searched from the back
    std::map<std::wstring, int> namedIds_;
    std::map<std::wstring, std::wstring> strings_;
    std::map<std::wstring, DWORD> colors_;
    std::map<std::wstring, std::unique_ptr<SSkinObjBase>> skins_;
    std::vector<std::unique_ptr<pugi::xml_document>> styleDocs_;
    std::map<std::wstring, pugi::xml_node> styles_;
    std::map<std::wstring, std::shared_ptr<Gdiplus::Bitmap>> images_;
    SFontDesc defaultFont_;
    SFontPool fontPool_;
    SMsgLoopFactory* loopFactory_ = nullptr;
    bool probeEnabled_ = false;
};

}  // namespace soui
