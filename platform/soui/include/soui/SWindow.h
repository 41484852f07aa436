// SWindow: the base of every control ("window" in layouts). A control is no native window: it
// is a rectangle of its host window with a name, attributes, a skin, a text, children and
// events. The kit sends it kit messages (WM_CREATE, WM_PAINT with the render target in wParam,
// WM_SIZE, WM_SHOWWINDOW, WM_DESTROY, the mouse messages with host co-ordinates, WM_MOUSEHOVER,
// WM_MOUSELEAVE, WM_SETFOCUS, WM_KILLFOCUS) through ProcessSwndMessage, which custom controls
// override.
#pragma once

#include "soui/SEvents.h"
#include "soui/SFont.h"
#include "soui/SObject.h"
#include "soui/SRenderTarget.h"
#include "soui/SSkinObjBase.h"
#include "soui/SwndContainer.h"
#include "soui/SwndLayout.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace soui {

class SWindow {
public:
    SWindow();
    virtual ~SWindow();
    SWindow(const SWindow&) = delete;
    SWindow& operator=(const SWindow&) = delete;

    static LPCWSTR GetClassName() { return L"window"; }
    virtual LPCWSTR GetObjectClass() const { return GetClassName(); }
    // Every control is a "window".
    virtual bool IsClass(LPCWSTR className) const
    {
        return className && _wcsicmp(className, GetClassName()) == 0;
    }

    // Identity.
    const std::wstring& GetName() const { return name_; }
    void SetName(const std::wstring& name) { name_ = name; }
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }

    // The tree. A parent owns its children.
    SWindow* GetParent() const { return parent_; }
    int GetChildrenCount() const { return static_cast<int>(children_.size()); }
    SWindow* GetChild(int index) const;
    void InsertChild(SWindow* child, int index = -1);
    // Destroys a child and its subtree.
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    // Removes every child from the tree and hands them to the container to be deleted later:
    // for a control that replaces its children from inside one of their own event handlers.
    void ReleaseChildrenDeferred();
    // Sends WM_DESTROY through the subtree (children first) and removes the children; the host
    // calls it on its root before the root goes away.
    void DestroyTree();
    bool IsDescendantOf(const SWindow* ancestor) const;

    // Search by name among all descendants: this window's direct children first, then each
    // child's subtree in document order (which again looks at its own direct children first).
    SWindow* FindChildByName(const std::wstring& name) const;
    template <class T>
    T* FindChildByName2(const std::wstring& name) const
    {
        SWindow* found = FindChildByName(name);
        return found && found->IsClass(T::GetClassName()) ? static_cast<T*>(found) : nullptr;
    }
    SWindow* FindChildByID(int id) const;
    template <class T>
    T* FindChildByID2(int id) const
    {
        SWindow* found = FindChildByID(id);
        return found && found->IsClass(T::GetClassName()) ? static_cast<T*>(found) : nullptr;
    }

    // Building from a layout element: style class, attributes, inner text, WM_CREATE, children.
    virtual BOOL InitFromXml(pugi::xml_node node);
    // Creates the children that a layout element describes ("include" pulls in another layout).
    virtual BOOL CreateChildren(pugi::xml_node node);
    SWindow* CreateChild(pugi::xml_node node);

    // Attributes. Known attributes answer S_OK; others are kept as they are and answer S_FALSE.
    // Set at run time (loading false), the kit also redraws and, where needed, lays out again.
    virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading = FALSE);
    // The value of an attribute the kit keeps without interpreting (empty when unknown).
    std::wstring GetAttribute(const std::wstring& name) const;

    // Visibility. IsVisible(FALSE) looks at the control's own flag only. A hidden control
    // keeps its place unless its display attribute is 0.
    void SetVisible(BOOL visible, BOOL updateNow = FALSE);
    BOOL IsVisible(BOOL checkParent = FALSE) const;
    void SetDisplay(bool takesSpaceWhenHidden);
    bool GetDisplay() const { return display_; }
    bool TakesSpace() const { return visible_ || display_; }

    void EnableWindow(BOOL enable, BOOL updateNow = FALSE);
    BOOL IsDisabled(BOOL checkParent = FALSE) const;

    virtual std::wstring GetWindowText(BOOL raw = FALSE);
    virtual void SetWindowText(const std::wstring& text);

    ULONG_PTR SetUserData(ULONG_PTR data);
    ULONG_PTR GetUserData() const { return userData_; }

    // Rectangles in the host window's client co-ordinates. The client rectangle is the window
    // rectangle less the control's margin; children are placed inside it.
    RECT GetWindowRect() const;
    void GetWindowRect(RECT* rect) const { *rect = GetWindowRect(); }
    RECT GetClientRect() const;
    void GetClientRect(RECT* rect) const { *rect = GetClientRect(); }
    SwndLayout* GetLayout() { return &layout_; }
    virtual SIZE GetDesiredSize(const RECT& parentClient);

    // Layout: a request is carried out before the next paint, hit test or rectangle query;
    // UpdateLayout lays the tree out at once.
    void RequestRelayout();
    void UpdateLayout();
    // Places the children inside the client rectangle, in document order.
    virtual void UpdateChildrenPosition();
    // Sets the rectangle; a changed size sends WM_SIZE.
    void Move(const RECT& rect);

    void Invalidate();
    void InvalidateRect(const RECT& rect);
    void Update();

    DWORD GetState() const { return state_; }
    DWORD ModifyState(DWORD add, DWORD remove, BOOL updateNow = FALSE);
    BOOL IsChecked() const { return (state_ & WndState_Check) != 0; }
    void SetCheck(BOOL checked);

    void SetFocus();
    void KillFocus();
    BOOL IsFocused() const;
    BOOL IsFocusable() const { return focusable_; }
    void SetCapture();
    void ReleaseCapture();

    // Events: the control's own subscribers first, then the owner (when one is set) or the
    // host's handler, unless a subscriber cleared the event's bubbleUp.
    SEventSet* GetEventSet() { return &eventSet_; }
    bool SubscribeEvent(int eventId, const Subscriber& subscriber);
    bool UnsubscribeEvent(int eventId, const Subscriber& subscriber);
    virtual BOOL FireEvent(EventArgs& e);
    BOOL FireCommand();
    void SetOwner(SWindow* owner) { owner_ = owner; }
    SWindow* GetOwner() const { return owner_; }

    // Kit messages.
    LRESULT SSendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* handled = nullptr);
    virtual BOOL ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    ISwndContainer* GetContainer() const { return container_; }
    void SetContainer(ISwndContainer* container);

    SSkinObjBase* GetSkin() const { return skin_; }
    const std::wstring& GetSkinName() const { return skinName_; }
    const SFontDesc& GetFontDesc() const { return font_; }
    Gdiplus::Font* GetFont() const;
    DWORD GetTextColor() const { return colorText_; }
    DWORD GetBkgndColor() const { return colorBkgnd_; }
    const std::wstring& GetToolTipText() const { return tip_; }
    bool IsMsgTransparent() const { return msgTransparent_; }

    // The deepest visible control under a point, this one included; null when the point is
    // outside. Message-transparent controls are looked through.
    virtual SWindow* SwndFromPoint(POINT point);
    // Draws this control and its visible children (the host calls it on the root).
    void PaintTree(SRenderTarget* target, const RECT& clip);

    // Controls that place a native child window over their rectangle keep it in step with their
    // place, visibility and enabled state here; the kit calls it whenever one of them changes.
    virtual void SyncHostedWindow() {}
    void SyncHostedTree();

    // The text the test probe shows for this control.
    virtual std::wstring GetProbeText() { return GetWindowText(); }

protected:
    // Default handlers of the kit messages.
    virtual int OnCreate() { return 0; }
    virtual void OnPaint(SRenderTarget* target);
    virtual void OnSize(UINT type, SIZE size) {}
    virtual void OnShowWindow(BOOL show, UINT status) {}
    virtual void OnDestroy() {}
    virtual void OnLButtonDown(UINT flags, POINT point);
    virtual void OnLButtonUp(UINT flags, POINT point);
    virtual void OnMouseMove(UINT flags, POINT point) {}
    virtual void OnMouseHover(UINT flags, POINT point);
    virtual void OnMouseLeave();
    virtual void OnSetFocus();
    virtual void OnKillFocus();
    // A completed click (button down and up inside the control).
    virtual void OnClick();

    // Painting parts.
    virtual void DrawBackground(SRenderTarget* target);
    virtual void DrawText(SRenderTarget* target);
    virtual UINT GetTextFormat() const;
    virtual RECT GetTextRect() const { return GetClientRect(); }

    // True for attributes that change where or how large controls are.
    static bool IsLayoutAttribute(const std::wstring& name);

    std::wstring text_;
    bool focusable_ = false;
    bool msgTransparent_ = false;
    int textAlign_ = DT_LEFT;
    int textVAlign_ = DT_VCENTER;
    bool dotted_ = false;
    bool multiLines_ = false;

private:
    void SetSkinByName(const std::wstring& name);
    void ApplyStyleClass(const std::wstring& className);
    bool IsUsable() const;
    void SendShowToTree(BOOL show);

    std::wstring name_;
    int id_ = 0;
    SWindow* parent_ = nullptr;
    SWindow* owner_ = nullptr;
    std::vector<std::unique_ptr<SWindow>> children_;
    ISwndContainer* container_ = nullptr;
    SEventSet eventSet_;
    SwndLayout layout_;
    RECT rect_ = {0, 0, 0, 0};
    RECT margin_ = {0, 0, 0, 0};
    bool visible_ = true;
    bool display_ = true;
    bool enabled_ = true;
    DWORD state_ = WndState_Normal;
    ULONG_PTR userData_ = 0;
    std::wstring skinName_;
    SSkinObjBase* skin_ = nullptr;
    DWORD colorBkgnd_ = 0;   // 0: none
    DWORD colorBorder_ = 0;  // 0: none
    DWORD colorText_ = 0xFF000000;
    SFontDesc font_;
    std::wstring tip_;
    std::map<std::wstring, std::wstring> otherAttributes_;
    bool created_ = false;
};

}  // namespace soui
