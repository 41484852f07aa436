// CUIAdapterCore: the start of the window kit that both clients share. GDI+, the kit's
// application object, the window classes every program has ("gifplayer", "freeMoveWindow",
// "headctrl"), the skins, the system resources with the program's named-ID table, the program's
// own resources, and the native-menu hook. A program's adapter adds its own window classes.
//
// Lives on the UI thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "HeadPhotoCtrl/HeadPhotoCtrl.h"
#include "KitSetup/KitSetup.h"

namespace soui {
class SApplication;
}

class CUIAdapterCore {
public:
    CUIAdapterCore(const kit_setup::NamedIdTable& namedIds, SHeadPhotoCtrl::MissingPicture missingPhoto);
    virtual ~CUIAdapterCore() = default;

    // Before any window exists; always 0 (failing steps are reported).
    HRESULT Init();
    void Uninit();

    soui::SApplication* GetApplication() const { return m_application; }
    // Where the avatar control ("headctrl") takes the signed-in teacher's photo address from; set
    // before the first window is made.
    void SetPhotoSource(std::function<std::wstring()> photo) { m_photo = std::move(photo); }

protected:
    // The program's own window classes and loops, once the common ones are registered.
    virtual HRESULT RegisterProgramWindows(soui::SApplication* application) = 0;

private:
    HRESULT CreateApplication();
    HRESULT RegisterWindowFactories();
    HRESULT RegisterSkinFactories();
    HRESULT LoadSystemResources();
    HRESULT LoadAppResources();
    std::wstring PhotoPath() const { return m_photo ? m_photo() : std::wstring(); }

    const kit_setup::NamedIdTable m_namedIds;
    const SHeadPhotoCtrl::MissingPicture m_missingPhoto;
    soui::SApplication* m_application = nullptr;
    std::function<std::wstring()> m_photo;
};
