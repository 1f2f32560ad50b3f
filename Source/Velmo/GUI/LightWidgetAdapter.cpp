#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Velmo/GUI/WindowHelpers.h"

#include <memory>

namespace Velmo::GUI
{
using Core::C2DPoint;

namespace
{
C2DPoint Minus(const C2DPoint& a, const C2DPoint& b)
{
    return C2DPoint(a.x - b.x, a.y - b.y);
}

// The point lies strictly inside the child: its left and top edge lines belong to the parent.
bool StrictlyInside(ILightWidget& child, const C2DPoint& p)
{
    const C2DPoint at = child.GetPosition();
    const Core::C2DSize size = child.GetSize();
    return p.x > at.x && p.x < at.x + size.width && p.y > at.y && p.y < at.y + size.height;
}

// Top-most first through the visible children, then the widget itself when `accept` takes it.
template <class Accept>
ILightWidget* Find(ILightWidget* widget, const C2DPoint& point, const Accept& accept)
{
    if (!widget || !widget->IsVisible())
        return nullptr;
    std::unique_ptr<Containers::IIterator<ILightWidget>> it(widget->GetChildren());
    std::vector<ILightWidget*> children;
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        children.push_back(it->Get());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->IsShown() && StrictlyInside(**child, point))
            if (ILightWidget* found = Find(*child, Minus(point, (*child)->GetPosition()), accept))
                return found;
    return accept(*widget, point) ? widget : nullptr;
}

template <class Event>
void Deliver(ILightWidget* widget, const IMouseEvent& event, void (IMouseTarget::*notification)(const Event&))
{
    const C2DPoint at = widget->GetAbsolutePosition();
    Private::CTranslatedMouseEvent translated(event, C2DPoint(-at.x, -at.y));
    (widget->GetMouseTarget()->*notification)(translated);
}

bool Hits(ILightWidget* widget, const IMouseEvent& event)
{
    return widget->HitTest(Minus(event.GetPosition(), widget->GetAbsolutePosition()));
}
} // namespace

ILightWidget* CLightWidgetAdapter::FindMouseWidget(ILightWidget* widget, const C2DPoint& point)
{
    return Find(widget, point, [](ILightWidget& w, const C2DPoint& p) {
        return w.IsEnabled() && w.IsMouseSensitive() && w.HitTest(p);
    });
}

ILightWidget* CLightWidgetAdapter::FindFocusWidget(ILightWidget* widget, const C2DPoint& point)
{
    return Find(widget, point, [](ILightWidget& w, const C2DPoint& p) {
        return w.IsEnabled() && w.IsMouseSensitive() && w.HitTest(p) && w.GetAcceptFocus();
    });
}

CLightWidgetAdapter::CLightWidgetAdapter(ILightWidget* rootWidget, int ownership)
    : CWidgetEventsTarget(&eventsHandler),
      root(rootWidget, ownership),
      inputManager(*this),
      mouseTarget(*this),
      keyboardTarget(*this),
      rootSizeCommand(this, &CLightWidgetAdapter::OnRootSizeChanged),
      rootEnableCommand(this, &CLightWidgetAdapter::OnRootEnableChanged)
{
    CWidget::SetDoubleBuffered(2);
    root.object->SetHost(this, &inputManager);
    root.object->GetEnableChangedEvent().AddListener(rootEnableCommand);
    root.object->GetGraphics()->GetSizeChangedEvent().AddListener(rootSizeCommand);
    SetSize(root.object->GetSize());
    Enable(root.object->IsEnabled());
}

CLightWidgetAdapter::~CLightWidgetAdapter()
{
    root.object->GetEnableChangedEvent().RemoveListener(rootEnableCommand);
    root.object->GetGraphics()->GetSizeChangedEvent().RemoveListener(rootSizeCommand);
    root.object->SetParent(nullptr, 1, nullptr);
    inputManager.focused = nullptr;
    inputManager.capture = nullptr;
    mouseTarget.hovered = nullptr;
}

bool CLightWidgetAdapter::CreateAsChild(IWidget& parent)
{
    return CreateChildWindow(parent.GetNativeHandle(), true, true, 0);
}

bool CLightWidgetAdapter::AcceptsMouseAt(const C2DPoint& point)
{
    return IsMouseSensitive() && FindMouseWidget(root.object, point) != nullptr;
}

void CLightWidgetAdapter::OnCaptureLost()
{
    inputManager.SetMouseCapture(nullptr);
}

void CLightWidgetAdapter::SetMouseSensitive(bool sensitive)
{
    root.object->SetMouseSensitive(sensitive);
    CWidget::SetMouseSensitive(sensitive);
}

bool CLightWidgetAdapter::HasMouseSensitiveWidget(ILightWidget* widget)
{
    if (widget->IsVisible() && widget->IsEnabled() && widget->IsMouseSensitive())
        return true;
    std::unique_ptr<Containers::IIterator<ILightWidget>> it(widget->GetChildren());
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        if (HasMouseSensitiveWidget(it->Get()))
            return true;
    return false;
}

bool CLightWidgetAdapter::IsMouseSensitive() const
{
    return CWidget::IsMouseSensitive() || HasMouseSensitiveWidget(root.object);
}

void CLightWidgetAdapter::SetCursor(const ICursor* cursor)
{
    root.object->SetCursor(cursor);
}

const ICursor* CLightWidgetAdapter::GetCursor() const
{
    return mouseTarget.hovered ? mouseTarget.hovered->GetCursor() : nullptr;
}

void CLightWidgetAdapter::OnSize(const ISizeEvent& event)
{
    root.object->GetGraphics()->SetSize(event.GetSize());
    CWidgetEventsTarget::OnSize(event);
}

void CLightWidgetAdapter::OnEnable(const IEnableEvent& event)
{
    root.object->Enable(event.IsEnabled());
    CWidgetEventsTarget::OnEnable(event);
}

void CLightWidgetAdapter::OnDestroy(const IEvent& event)
{
    inputManager.SetFocus(nullptr);
    inputManager.capture = nullptr;
    mouseTarget.hovered = nullptr;
    CWidgetEventsTarget::OnDestroy(event);
}

void CLightWidgetAdapter::ResetTree()
{
    inputManager.SetFocus(nullptr);
    mouseTarget.hovered = nullptr;
    // The capture would otherwise name a widget that is about to leave (or die).
    inputManager.SetMouseCapture(nullptr);
    root.object->RemoveAllChildren();
}

void CLightWidgetAdapter::OnRootSizeChanged()
{
    SetSize(root.object->GetSize());
}

void CLightWidgetAdapter::OnRootEnableChanged()
{
    Enable(root.object->IsEnabled());
}

bool CLightWidgetAdapter::MayAutoFocus() const
{
    return !CWidget::HasMouseCapture() &&
           Win32::GetActiveWindow() == const_cast<CLightWidgetAdapter*>(this)->GetTopLevelWindow();
}

// ---- Input manager ---------------------------------------------------------------------

ILightWidget* CLightWidgetAdapter::CInputManager::SetFocus(ILightWidget* widget)
{
    ILightWidget* previous = focused;
    focused = widget;
    Private::CDummyEvent dummy;
    if (widget != previous && previous)
        previous->GetKeyboardTarget()->OnKillFocus(dummy);
    if (adapter.HasFocus() != (widget != nullptr) && !changingNativeFocus)
    {
        changingNativeFocus = true;
        adapter.CWidget::SetFocus(widget != nullptr);
        changingNativeFocus = false;
    }
    else if (widget)
        widget->GetKeyboardTarget()->OnSetFocus(dummy);
    return previous;
}

void CLightWidgetAdapter::CInputManager::UpdateAutoFocus()
{
    if (!adapter.IsMouseInside() || !adapter.MayAutoFocus() || !adapter.GetNativeHandle())
        return;
    Win32::POINT cursor{0, 0};
    Win32::GetCursorPos(&cursor);
    Win32::ScreenToClient(adapter.GetNativeHandle(), &cursor);
    const C2DPoint point = ToLogical(adapter.GetNativeHandle(), C2DPoint(cursor.x, cursor.y));
    ILightWidget* found = FindFocusWidget(adapter.root.object, point);
    if (found && found->GetAutoFocus())
        found->SetFocus(true);
}

ILightWidget* CLightWidgetAdapter::CInputManager::SetMouseCapture(ILightWidget* widget)
{
    ILightWidget* previous = capture;
    capture = widget;
    return previous;
}

void CLightWidgetAdapter::CInputManager::ForgetWidget(ILightWidget* widget)
{
    if (!widget)
        return;
    if (widget == focused)
    {
        // Cleared first, so that the widget's state no longer counts it as focused.
        focused = nullptr;
        Private::CDummyEvent dummy;
        widget->GetKeyboardTarget()->OnKillFocus(dummy);
    }
    if (widget == capture)
        capture = nullptr;
    if (widget == adapter.mouseTarget.hovered)
        adapter.mouseTarget.hovered = nullptr;
}

// ---- Mouse routing ---------------------------------------------------------------------

void CLightWidgetAdapter::CMouseTarget::Press(const IMouseEvent& event, bool right)
{
    ILightWidget* rootWidget = adapter.root.object;
    ILightWidget* widget = FindMouseWidget(rootWidget, event.GetPosition());
    adapter.inputManager.SetMouseCapture(widget);
    if (widget)
        Deliver(widget, event, right ? &IMouseTarget::OnRButtonDown : &IMouseTarget::OnLButtonDown);
    if (!widget || !widget->GetAcceptFocus())
        if (ILightWidget* focus = FindFocusWidget(rootWidget, event.GetPosition()))
            focus->SetFocus(true);
}

void CLightWidgetAdapter::CMouseTarget::Release(const IMouseEvent& event, bool right)
{
    ILightWidget* capture = adapter.inputManager.capture;
    ILightWidget* widget = capture ? capture : FindMouseWidget(adapter.root.object, event.GetPosition());
    if (widget)
    {
        Deliver(widget, event, right ? &IMouseTarget::OnRButtonUp : &IMouseTarget::OnLButtonUp);
        if (widget == adapter.inputManager.capture)
            Deliver(widget, event, right ? &IMouseTarget::OnRButtonClick : &IMouseTarget::OnLButtonClick);
    }
    if (!event.IsAnyButtonDown())
        adapter.inputManager.SetMouseCapture(nullptr);
}

void CLightWidgetAdapter::CMouseTarget::OnLButtonDoubleClick(const IMouseEvent& event)
{
    if (ILightWidget* widget = FindMouseWidget(adapter.root.object, event.GetPosition()))
        Deliver(widget, event, &IMouseTarget::OnLButtonDoubleClick);
}

void CLightWidgetAdapter::CMouseTarget::OnRButtonDoubleClick(const IMouseEvent& event)
{
    ILightWidget* widget = adapter.inputManager.capture;
    if (!widget)
        widget = FindMouseWidget(adapter.root.object, event.GetPosition());
    if (widget)
        Deliver(widget, event, &IMouseTarget::OnRButtonDoubleClick);
}

void CLightWidgetAdapter::CMouseTarget::OnMouseEnter(const IMouseEvent& event)
{
    hovered = nullptr;
    ILightWidget* widget = FindMouseWidget(adapter.root.object, event.GetPosition());
    if (widget)
    {
        Deliver(widget, event, &IMouseTarget::OnMouseEnter);
        hovered = widget;
    }
    if ((!widget || !widget->GetAcceptFocus()) && adapter.MayAutoFocus())
    {
        ILightWidget* focus = FindFocusWidget(adapter.root.object, event.GetPosition());
        if (focus && focus->GetAutoFocus())
            focus->SetFocus(true);
    }
}

void CLightWidgetAdapter::CMouseTarget::OnMouseMove(const IMouseEvent& event)
{
    ILightWidget* capture = adapter.inputManager.capture;
    ILightWidget* widget = capture ? capture : FindMouseWidget(adapter.root.object, event.GetPosition());
    if (widget && widget == capture && widget->IsMouseInside() && !Hits(widget, event))
    {
        Deliver(widget, event, &IMouseTarget::OnMouseLeave);
        hovered = nullptr;
    }
    if (hovered && hovered != widget)
    {
        ILightWidget* left = hovered;
        hovered = nullptr;
        Private::CDummyEvent none;
        INativeEvent* native = event.GetNativeEvent();
        Private::CEvent plain(native ? *native : static_cast<INativeEvent&>(none));
        left->GetMouseTarget()->OnMouseLeave(plain);
    }
    if (hovered)
    {
        Deliver(hovered, event, &IMouseTarget::OnMouseMove);
        return;
    }
    if (!widget)
        return;
    if (widget == capture && !Hits(widget, event))
        Deliver(widget, event, &IMouseTarget::OnMouseMove);
    else
    {
        hovered = widget;
        Deliver(widget, event, &IMouseTarget::OnMouseEnter);
    }
}

void CLightWidgetAdapter::CMouseTarget::OnMouseHover(const IMouseEvent& event)
{
    if (ILightWidget* widget = FindMouseWidget(adapter.root.object, event.GetPosition()))
        Deliver(widget, event, &IMouseTarget::OnMouseHover);
}

void CLightWidgetAdapter::CMouseTarget::OnMouseLeave(const IEvent& event)
{
    if (!adapter.CWidget::HasMouseCapture())
        adapter.inputManager.SetMouseCapture(nullptr);
    if (ILightWidget* left = hovered)
    {
        hovered = nullptr;
        left->GetMouseTarget()->OnMouseLeave(event);
    }
}

bool CLightWidgetAdapter::CMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    ILightWidget* widget = adapter.inputManager.capture;
    if (!widget)
        return false;
    if (!hovered && Hits(widget, event))
    {
        hovered = widget;
        Deliver(widget, event, &IMouseTarget::OnMouseEnter);
    }
    const C2DPoint at = widget->GetAbsolutePosition();
    Private::CTranslatedMouseEvent translated(event, C2DPoint(-at.x, -at.y));
    const bool handled = widget->GetMouseTarget()->OnMouseDrag(translated);
    if (hovered && widget->IsMouseInside() && !Hits(widget, event))
    {
        Deliver(widget, event, &IMouseTarget::OnMouseLeave);
        hovered = nullptr;
    }
    return handled;
}

void CLightWidgetAdapter::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetMouseTarget()->OnMouseWheel(event);
}

// ---- Keyboard routing ------------------------------------------------------------------

void CLightWidgetAdapter::CKeyboardTarget::OnKeyDown(const IKeyEvent& event)
{
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetKeyboardTarget()->OnKeyDown(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnKeyUp(const IKeyEvent& event)
{
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetKeyboardTarget()->OnKeyUp(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnHotKey(const IHotKeyEvent& event)
{
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetKeyboardTarget()->OnHotKey(event);
}

bool CLightWidgetAdapter::CKeyboardTarget::AcceptsKeyEvent(const IKeyEvent& event)
{
    ILightWidget* focused = adapter.inputManager.focused;
    return focused && focused->GetKeyboardTarget()->AcceptsKeyEvent(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnSetFocus(const IEvent& event)
{
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetKeyboardTarget()->OnSetFocus(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnKillFocus(const IEvent&)
{
    adapter.inputManager.SetFocus(nullptr);
    adapter.inputManager.SetMouseCapture(nullptr);
}

} // namespace Velmo::GUI
