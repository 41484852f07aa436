/*
 * Base control of a tree of windowless controls. Each SWindow owns its children through
 * unique_ptr, shares one container pointer with its whole subtree, and routes messages from
 * SSendMessage through ProcessSwndMessage to the On* handlers. Creation from XML runs InitFromXml
 * in order: style-class attributes, the node's own attributes, WM_CREATE, then children, each
 * built by the application from its element name. Relayout, invalidation, focus, capture and event
 * bubbling go through the container; without one, those requests are dropped and UpdateLayout
 * positions children directly. Changing an attribute at runtime invalidates the window, and
 * layout-related names also request a relayout.
 */
#include "soui/SWindow.h"

#include "soui/SApplication.h"
#include "soui/SUtils.h"

#include <windowsx.h>

#include <algorithm>

namespace soui {

namespace {

SApplication* App()
{
    return SApplication::GetInstance();
}

std::wstring AttributeText(const pugi::xml_attribute& attribute)
{
    return Utf8ToWide(attribute.value());
}

}  // namespace

SWindow::SWindow()
{
    // Starts with the application's default font; a "font" attribute replaces it later.
    if (App())
        font_ = App()->GetDefaultFont();
}

SWindow::~SWindow()
{
    // Tears the subtree down while this object is still whole, before the member destructors free
    // the children.
    DestroyTree();
}

// Children go first, so WM_DESTROY reaches the leaves before their parents. created_ ensures
// WM_DESTROY is sent at most once, even though DestroyChild and later the destructor both call
// this.
void SWindow::DestroyTree()
{
    for (auto& child : children_)
        child->DestroyTree();
    if (created_) {
        created_ = false;
        SSendMessage(WM_DESTROY);
    }
    if (container_)
        container_->OnSwndUnavailable(this);
    children_.clear();
}

bool SWindow::IsDescendantOf(const SWindow* ancestor) const
{
    // The chain starts at this window, so a window counts as a descendant of itself.
    for (const SWindow* window = this; window; window = window->parent_) {
        if (window == ancestor)
            return true;
    }
    return false;
}

SWindow* SWindow::GetChild(int index) const
{
    if (index < 0 || index >= GetChildrenCount())
        return nullptr;
    return children_[index].get();
}

void SWindow::InsertChild(SWindow* child, int index)
{
    if (!child)
        return;
    // Parent and container are set on the child before insertion, and SetContainer passes the
    // container down the child's whole subtree. An out-of-range index appends, and the tree takes
    // ownership of the pointer.
    child->parent_ = this;
    child->SetContainer(container_);
    if (index < 0 || index >= GetChildrenCount())
        children_.emplace_back(child);
    else
        children_.emplace(children_.begin() + index, child);
    RequestRelayout();
}

bool SWindow::DestroyChild(SWindow* child)
{
    auto found = std::find_if(children_.begin(), children_.end(),
                              [child](const std::unique_ptr<SWindow>& c) { return c.get() == child; });
    if (found == children_.end())
        return false;
    // The child is removed from children_ before its teardown, so it is no longer reachable from
    // the parent while its WM_DESTROY handlers run.
    std::unique_ptr<SWindow> removed = std::move(*found);
    children_.erase(found);
    removed->DestroyTree();
    removed.reset();
    RequestRelayout();
    Invalidate();
    return true;
}

void SWindow::DestroyAllChildren()
{
    // Each call removes the last child, so the loop ends once the list is empty.
    while (!children_.empty())
        DestroyChild(children_.back().get());
}

// Detaches every child at once and passes each to the container's OnDeferDestroy instead of
// deleting it now; without a container, the local vector deletes them when the function returns.
void SWindow::ReleaseChildrenDeferred()
{
    std::vector<std::unique_ptr<SWindow>> removed;
    removed.swap(children_);
    for (auto& child : removed) {
        if (container_)
            container_->OnSwndUnavailable(child.get());
        ISwndContainer* container = container_;
        // Out of the tree counts as hidden: animations leave the timeline while the container
        // is still known, native windows are hidden.
        child->SendShowToTree(FALSE);
        child->SetContainer(nullptr);
        child->SyncHostedTree();
        if (container)
            container->OnDeferDestroy(child.release());
    }
    RequestRelayout();
    Invalidate();
}

// This default deletes the window at once.
void ISwndContainer::OnDeferDestroy(SWindow* window)
{
    delete window;
}

SWindow* SWindow::FindChildByName(const std::wstring& name) const
{
    // An empty name never matches, even though unnamed children have empty names.
    if (name.empty())
        return nullptr;
    // Direct children are checked before any deeper level, so a near match beats a deeper one in
    // an earlier branch; below that, each child's subtree is searched in turn.
    for (const auto& child : children_) {
        if (child->name_ == name)
            return child.get();
    }
    for (const auto& child : children_) {
        if (SWindow* found = child->FindChildByName(name))
            return found;
    }
    return nullptr;
}

SWindow* SWindow::FindChildByID(int id) const
{
    // Same search order as FindChildByName, but every id value is matched, 0 included.
    for (const auto& child : children_) {
        if (child->id_ == id)
            return child.get();
    }
    for (const auto& child : children_) {
        if (SWindow* found = child->FindChildByID(id))
            return found;
    }
    return nullptr;
}

void SWindow::ApplyStyleClass(const std::wstring& className)
{
    if (!App())
        return;
    pugi::xml_node style = App()->GetStyle(className);
    for (pugi::xml_attribute attribute : style.attributes()) {
        std::wstring name = Utf8ToWide(attribute.name());
        // The style's own name is skipped, so applying a class does not rename the control.
        if (name != L"name")
            SetAttribute(name, AttributeText(attribute), TRUE);
    }
}

BOOL SWindow::InitFromXml(pugi::xml_node node)
{
    if (node) {
        // The class is applied first, so the node's own attributes override the style's values.
        if (pugi::xml_attribute styleClass = node.attribute("class"))
            ApplyStyleClass(AttributeText(styleClass));
        for (pugi::xml_attribute attribute : node.attributes()) {
            std::wstring name = Utf8ToWide(attribute.name());
            if (name != L"class")
                SetAttribute(name, AttributeText(attribute), TRUE);
        }
        std::wstring inner = TrimText(Utf8ToWide(node.text().get()));
        // Inner text is used only when there is no text attribute, and it is resolved and
        // translated the same way.
        if (!inner.empty() && !node.attribute("text"))
            text_ = App() ? App()->Translate(App()->ResolveText(inner)) : inner;
    }
    // A named window without an id gets one mapped from its name.
    if (id_ == 0 && !name_.empty() && App())
        id_ = App()->Name2ID(name_);
    // Set before WM_CREATE, so WM_DESTROY is still sent during teardown even if OnCreate fails.
    created_ = true;
    // A nonzero result from OnCreate stops creation, and no children are built.
    if (SSendMessage(WM_CREATE) != 0)
        return FALSE;
    CreateChildren(node);
    RequestRelayout();
    return TRUE;
}

BOOL SWindow::CreateChildren(pugi::xml_node node)
{
    for (pugi::xml_node childNode : node.children()) {
        if (childNode.type() != pugi::node_element)
            continue;
        // An include element loads another document and builds its root's children as children of
        // this window; includes inside that document are handled the same way, and a file that
        // fails to load is skipped.
        if (strcmp(childNode.name(), "include") == 0) {
            pugi::xml_document included;
            if (App() && App()->LoadXmlDocument(included, Utf8ToWide(childNode.attribute("src").value())))
                CreateChildren(included.document_element());
            continue;
        }
        CreateChild(childNode);
    }
    return TRUE;
}

SWindow* SWindow::CreateChild(pugi::xml_node node)
{
    if (!App())
        return nullptr;
    SWindow* child = App()->CreateWindowByName(Utf8ToWide(node.name()));
    if (!child)
        return nullptr;  // not a control: an element that the parent reads itself
    // The child is inserted before InitFromXml, so it already has a parent and container while its
    // attributes are applied and WM_CREATE is sent.
    InsertChild(child);
    child->InitFromXml(node);
    return child;
}

bool SWindow::IsLayoutAttribute(const std::wstring& name)
{
    // Only these names request a relayout at runtime; every other attribute just invalidates.
    static const wchar_t* const names[] = {L"pos", L"width", L"height", L"size", L"display", L"visible",
                                           L"show", L"margin", L"font", L"text", L"skin"};
    return std::any_of(std::begin(names), std::end(names), [&name](const wchar_t* n) { return name == n; });
}

HRESULT SWindow::SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading)
{
    HRESULT result = S_OK;
    DWORD color = 0;
    if (name == L"name") {
        name_ = value;
    } else if (name == L"id") {
        int id = ParseInt(value, 0);
        // A zero or non-numeric id is mapped as a name through the application, so "id=0" also
        // goes through Name2ID.
        id_ = (id == 0 && App()) ? App()->Name2ID(value) : id;
    } else if (name == L"pos") {
        layout_.ParsePos(value);
    } else if (name == L"width") {
        // A missing or non-numeric value means the size comes from content.
        layout_.SetWidth(ParseInt(value, SwndLayout::kSizeFromContent));
    } else if (name == L"height") {
        layout_.SetHeight(ParseInt(value, SwndLayout::kSizeFromContent));
    } else if (name == L"size") {
        SIZE size;
        if (ParseSize(value, &size)) {
            layout_.SetWidth(size.cx);
            layout_.SetHeight(size.cy);
        }
    } else if (name == L"visible" || name == L"show") {
        // While loading only the flag is stored; at runtime SetVisible sends the show messages.
        if (loading)
            visible_ = ParseBool(value);
        else
            SetVisible(ParseBool(value));
    } else if (name == L"display") {
        display_ = ParseBool(value);
    } else if (name == L"enable") {
        if (loading)
            enabled_ = ParseBool(value);
        else
            EnableWindow(ParseBool(value));
    } else if (name == L"skin") {
        SetSkinByName(value);
    } else if (name == L"colorBkgnd") {
        if (App() && App()->ResolveColor(value, &color))
            colorBkgnd_ = color;
    } else if (name == L"colorBorder") {
        if (App() && App()->ResolveColor(value, &color))
            colorBorder_ = color;
    } else if (name == L"colorText") {
        if (App() && App()->ResolveColor(value, &color))
            colorText_ = color;
    } else if (name == L"font") {
        font_ = SFontDesc::Parse(value, App() ? App()->GetDefaultFont() : SFontDesc());
    } else if (name == L"align") {
        textAlign_ = value == L"center" ? DT_CENTER : value == L"right" ? DT_RIGHT : DT_LEFT;
    } else if (name == L"valign") {
        textVAlign_ = value == L"top" ? DT_TOP : value == L"bottom" ? DT_BOTTOM : DT_VCENTER;
    } else if (name == L"dotted") {
        dotted_ = ParseBool(value);
    } else if (name == L"multiLines") {
        multiLines_ = ParseBool(value);
    } else if (name == L"margin") {
        ParseMargins(value, &margin_);
    } else if (name == L"text") {
        std::wstring text = App() ? App()->Translate(App()->ResolveText(value)) : value;
        if (loading)
            text_ = text;
        else
            SetWindowText(text);
    } else if (name == L"tip") {
        tip_ = App() ? App()->Translate(App()->ResolveText(value)) : value;
    } else if (name == L"msgTransparent") {
        msgTransparent_ = ParseBool(value);
    } else if (name == L"focusable") {
        focusable_ = ParseBool(value);
    } else if (name == L"data") {
        userData_ = static_cast<ULONG_PTR>(ParseInt(value, 0));
    } else if (name == L"checked") {
        // Written to state_ directly; a runtime change is still invalidated by the block below.
        if (ParseBool(value))
            state_ |= WndState_Check;
        else
            state_ &= ~WndState_Check;
    } else {
        // Unknown names are kept for GetAttribute, and S_FALSE tells the caller that no class
        // handled them.
        otherAttributes_[name] = value;
        result = S_FALSE;
    }
    if (!loading) {
        if (IsLayoutAttribute(name)) {
            RequestRelayout();
            if (parent_)
                parent_->Invalidate();
        }
        Invalidate();
    }
    return result;
}

std::wstring SWindow::GetAttribute(const std::wstring& name) const
{
    auto found = otherAttributes_.find(name);
    return found == otherAttributes_.end() ? std::wstring() : found->second;
}

void SWindow::SetSkinByName(const std::wstring& name)
{
    skinName_ = name;
    skin_ = App() ? App()->GetSkin(name) : nullptr;
}

void SWindow::SetVisible(BOOL visible, BOOL updateNow)
{
    // Compared as bool, because any nonzero BOOL means visible.
    const bool changed = visible_ != (visible != FALSE);
    visible_ = visible != FALSE;
    if (!changed)
        return;
    if (!visible_ && container_)
        container_->OnSwndUnavailable(this);
    SSendMessage(WM_SHOWWINDOW, visible_ ? TRUE : FALSE);
    SyncHostedTree();
    // When display_ is false, showing or hiding changes the parent's layout, so the parent
    // relayouts; otherwise the space stays reserved.
    if (!display_ && parent_)
        parent_->RequestRelayout();
    if (parent_)
        parent_->Invalidate();
    Invalidate();
    if (updateNow)
        Update();
}

BOOL SWindow::IsVisible(BOOL checkParent) const
{
    if (!visible_)
        return FALSE;
    // A window counts as visible only if every ancestor is visible too.
    if (checkParent && parent_)
        return parent_->IsVisible(TRUE);
    return TRUE;
}

void SWindow::SetDisplay(bool takesSpaceWhenHidden)
{
    display_ = takesSpaceWhenHidden;
    if (parent_)
        parent_->RequestRelayout();
}

void SWindow::EnableWindow(BOOL enable, BOOL updateNow)
{
    // The Disable state bit is kept in step with enabled_, and disabling also tells the container.
    enabled_ = enable != FALSE;
    if (enabled_) {
        state_ &= ~WndState_Disable;
    } else {
        state_ |= WndState_Disable;
        if (container_)
            container_->OnSwndUnavailable(this);
    }
    SyncHostedTree();
    Invalidate();
    if (updateNow)
        Update();
}

BOOL SWindow::IsDisabled(BOOL checkParent) const
{
    if (!enabled_)
        return TRUE;
    if (checkParent && parent_)
        return parent_->IsDisabled(TRUE);
    return FALSE;
}

std::wstring SWindow::GetWindowText(BOOL)
{
    return text_;
}

void SWindow::SetWindowText(const std::wstring& text)
{
    // Unchanged text skips both the relayout and the repaint.
    if (text_ == text)
        return;
    text_ = text;
    // The text may decide the control's size.
    if (layout_.GetWidth() == SwndLayout::kSizeFromContent || layout_.GetHeight() == SwndLayout::kSizeFromContent)
        RequestRelayout();
    Invalidate();
}

ULONG_PTR SWindow::SetUserData(ULONG_PTR data)
{
    ULONG_PTR old = userData_;
    userData_ = data;
    return old;
}

RECT SWindow::GetWindowRect() const
{
    // Pending layout is flushed first, so rect_ is current when it is read.
    if (container_)
        container_->OnUpdateLayoutIfNeeded();
    return rect_;
}

RECT SWindow::GetClientRect() const
{
    RECT rect = GetWindowRect();
    rect.left += margin_.left;
    rect.top += margin_.top;
    rect.right -= margin_.right;
    rect.bottom -= margin_.bottom;
    // Margins wider than the window collapse the client rect to zero size, never to a negative
    // one.
    if (rect.right < rect.left)
        rect.right = rect.left;
    if (rect.bottom < rect.top)
        rect.bottom = rect.top;
    return rect;
}

SIZE SWindow::GetDesiredSize(const RECT& parentClient)
{
    // A skin's size takes priority over text, and margins are not added to it.
    if (skin_)
        return skin_->GetSkinSize();
    SIZE size = {0, 0};
    if (!text_.empty()) {
        // Text wraps only for multi-line windows with a fixed positive width; otherwise it is
        // measured as one line.
        int wrapWidth = multiLines_ && layout_.GetWidth() > 0 ? layout_.GetWidth() : 0;
        size = SRenderTarget::MeasureText(text_, GetFont(), wrapWidth);
    }
    size.cx += margin_.left + margin_.right;
    size.cy += margin_.top + margin_.bottom;
    return size;
}

void SWindow::RequestRelayout()
{
    if (container_)
        container_->OnRequestRelayout();
}

void SWindow::UpdateLayout()
{
    // With a container, the relayout is flagged and then flushed; without one, children are
    // positioned at once from rect_.
    if (container_) {
        container_->OnRequestRelayout();
        container_->OnUpdateLayoutIfNeeded();
    } else {
        UpdateChildrenPosition();
    }
}

void SWindow::UpdateChildrenPosition()
{
    // Reads rect_ directly instead of GetClientRect, so no layout flush is requested from inside
    // layout, and negative sizes are not clamped.
    RECT client = rect_;
    client.left += margin_.left;
    client.top += margin_.top;
    client.right -= margin_.right;
    client.bottom -= margin_.bottom;
    const RECT* previous = nullptr;
    for (auto& child : children_) {
        if (!child->TakesSpace()) {
            // Children that take no space get an empty rect at the client's top-left corner and do
            // not become previous.
            child->Move(RECT{client.left, client.top, client.left, client.top});
            continue;
        }
        SIZE content = {0, 0};
        // The content size is measured only when one of the dimensions depends on it.
        if (child->layout_.GetWidth() == SwndLayout::kSizeFromContent ||
            child->layout_.GetHeight() == SwndLayout::kSizeFromContent)
            content = child->GetDesiredSize(client);
        child->Move(child->layout_.Compute(client, previous, content));
        // Each placed child's rect is handed to the next child's Compute; the pointer stays valid
        // because children_ does not change during the loop.
        previous = &child->rect_;
    }
}

void SWindow::Move(const RECT& rect)
{
    const bool resized = (rect.right - rect.left) != (rect_.right - rect_.left) ||
                         (rect.bottom - rect.top) != (rect_.bottom - rect_.top);
    rect_ = rect;
    // WM_SIZE is sent only when the size changes, not on a pure move; the hosted window and the
    // children are updated either way.
    if (resized)
        SSendMessage(WM_SIZE, 0, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
    SyncHostedWindow();
    UpdateChildrenPosition();
}

void SWindow::SendShowToTree(BOOL show)
{
    SSendMessage(WM_SHOWWINDOW, show);
    for (auto& child : children_)
        child->SendShowToTree(show);
}

void SWindow::SyncHostedTree()
{
    SyncHostedWindow();
    for (auto& child : children_)
        child->SyncHostedTree();
}

void SWindow::Invalidate()
{
    InvalidateRect(rect_);
}

void SWindow::InvalidateRect(const RECT& rect)
{
    if (container_ && !IsRectEmpty(&rect))
        container_->OnInvalidateRect(rect);
}

void SWindow::Update()
{
    if (container_)
        container_->OnUpdateWindow();
}

DWORD SWindow::ModifyState(DWORD add, DWORD remove, BOOL updateNow)
{
    DWORD old = state_;
    // Bits are removed before they are added, so a bit in both masks ends up set.
    state_ = (state_ & ~remove) | add;
    if (old != state_) {
        Invalidate();
        if (updateNow)
            Update();
    }
    return old;
}

void SWindow::SetCheck(BOOL checked)
{
    if (checked)
        ModifyState(WndState_Check, 0);
    else
        ModifyState(0, WndState_Check);
}

void SWindow::SetFocus()
{
    if (container_ && container_->GetFocus() != this)
        container_->OnSetSwndFocus(this);
}

void SWindow::KillFocus()
{
    if (container_ && container_->GetFocus() == this)
        container_->OnSetSwndFocus(nullptr);
}

BOOL SWindow::IsFocused() const
{
    return container_ && container_->GetFocus() == this;
}

void SWindow::SetCapture()
{
    if (container_)
        container_->OnSetSwndCapture(this);
}

void SWindow::ReleaseCapture()
{
    // Capture is released only when this window holds it, so another window's capture is left
    // alone.
    if (container_ && container_->GetCapture() == this)
        container_->OnReleaseSwndCapture();
}

bool SWindow::SubscribeEvent(int eventId, const Subscriber& subscriber)
{
    return eventSet_.SubscribeEvent(eventId, subscriber);
}

bool SWindow::UnsubscribeEvent(int eventId, const Subscriber& subscriber)
{
    return eventSet_.UnsubscribeEvent(eventId, subscriber);
}

BOOL SWindow::FireEvent(EventArgs& e)
{
    // A muted window runs no handlers, does not bubble and returns FALSE.
    if (eventSet_.IsMuted())
        return FALSE;
    eventSet_.FireEvent(e);
    if (!e.bubbleUp)
        return e.handled != 0;
    // Bubbling goes to owner_ first and otherwise to the container; the result is true if either
    // the receiver or a handler marked the event handled.
    if (owner_)
        return owner_->FireEvent(e);
    if (container_)
        return container_->OnFireEvent(&e) || e.handled != 0;
    return e.handled != 0;
}

BOOL SWindow::FireCommand()
{
    EventCmd e(this);
    return FireEvent(e);
}

LRESULT SWindow::SSendMessage(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled)
{
    LRESULT result = 0;
    BOOL done = ProcessSwndMessage(message, wParam, lParam, result);
    if (handled)
        *handled = done;
    return result;
}

BOOL SWindow::ProcessSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // Signed extraction keeps negative coordinates; the point is used only by the mouse cases.
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    result = 0;
    switch (message) {
    case WM_CREATE: result = OnCreate(); return TRUE;
    // wParam carries the render target pointer, as PaintTree sends it.
    case WM_PAINT: OnPaint(reinterpret_cast<SRenderTarget*>(wParam)); return TRUE;
    // Width and height arrive in the low and high words, as Move packs them.
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), SIZE{LOWORD(lParam), HIWORD(lParam)}); return TRUE;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), point); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), point); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), point); return TRUE;
    case WM_MOUSEHOVER: OnMouseHover(static_cast<UINT>(wParam), point); return TRUE;
    case WM_MOUSELEAVE: OnMouseLeave(); return TRUE;
    case WM_SETFOCUS: OnSetFocus(); return TRUE;
    case WM_KILLFOCUS: OnKillFocus(); return TRUE;
    // Unhandled messages return FALSE, and result stays 0.
    default: return FALSE;
    }
}

void SWindow::SetContainer(ISwndContainer* container)
{
    container_ = container;
    for (auto& child : children_)
        child->SetContainer(container);
}

Gdiplus::Font* SWindow::GetFont() const
{
    return App() ? App()->GetFontPool()->GetFont(font_) : nullptr;
}

bool SWindow::IsUsable() const
{
    return IsVisible(TRUE) && !IsDisabled(TRUE);
}

SWindow* SWindow::SwndFromPoint(POINT point)
{
    if (container_)
        container_->OnUpdateLayoutIfNeeded();
    // Hidden windows and their subtrees are never hit, and layout is flushed before testing.
    if (!visible_ || !PtInRect(&rect_, point))
        return nullptr;
    // Later children are painted on top, so they are tested first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (SWindow* found = (*it)->SwndFromPoint(point))
            return found;
    }
    // A message-transparent window returns nullptr, so the search moves on to earlier siblings and
    // then the parent.
    return msgTransparent_ ? nullptr : this;
}

void SWindow::PaintTree(SRenderTarget* target, const RECT& clip)
{
    if (!visible_)
        return;
    RECT area;
    // Children are clipped to this intersection and cannot draw outside their parent.
    if (!IntersectRect(&area, &rect_, &clip))
        return;
    target->PushClipRect(area);
    SSendMessage(WM_PAINT, reinterpret_cast<WPARAM>(target));
    for (auto& child : children_)
        child->PaintTree(target, area);
    target->PopClip();
}

void SWindow::OnPaint(SRenderTarget* target)
{
    DrawBackground(target);
    DrawText(target);
}

void SWindow::DrawBackground(SRenderTarget* target)
{
    // A zero colour means none; the skin is drawn over the fill, and the border over both.
    if (colorBkgnd_)
        target->FillSolidRect(rect_, colorBkgnd_);
    if (skin_)
        skin_->DrawByState(target, rect_, state_);
    if (colorBorder_)
        target->DrawRectangle(rect_, colorBorder_);
}

UINT SWindow::GetTextFormat() const
{
    UINT format = textAlign_ | textVAlign_;
    if (multiLines_)
        format |= DT_WORDBREAK;
    else
        format |= DT_SINGLELINE;
    if (dotted_)
        format |= DT_END_ELLIPSIS;
    return format;
}

void SWindow::DrawText(SRenderTarget* target)
{
    if (text_.empty())
        return;
    target->DrawText(text_, GetTextRect(), GetFont(), colorText_, GetTextFormat());
}

void SWindow::OnLButtonDown(UINT, POINT)
{
    // The mouse is captured so the matching button-up reaches this window.
    SetCapture();
    ModifyState(WndState_PushDown, 0, TRUE);
    if (focusable_)
        SetFocus();
}

void SWindow::OnLButtonUp(UINT, POINT point)
{
    // Read before PushDown is cleared, so a release without a press inside is not a click.
    const bool pushed = (state_ & WndState_PushDown) != 0;
    ReleaseCapture();
    ModifyState(0, WndState_PushDown, TRUE);
    // A click needs the press and the release both on this window.
    if (pushed && PtInRect(&rect_, point))
        OnClick();
}

void SWindow::OnClick()
{
    FireCommand();
}

void SWindow::OnMouseHover(UINT, POINT)
{
    // The Hover state is set before the event fires, so handlers see it.
    ModifyState(WndState_Hover, 0, TRUE);
    EventMouseHover e(this);
    FireEvent(e);
}

void SWindow::OnMouseLeave()
{
    ModifyState(0, WndState_Hover, TRUE);
    EventMouseLeave e(this);
    FireEvent(e);
}

void SWindow::OnSetFocus()
{
    EventSetFocus e(this);
    FireEvent(e);
}

void SWindow::OnKillFocus()
{
    EventKillFocus e(this);
    FireEvent(e);
}

}  // namespace soui
