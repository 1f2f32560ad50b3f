/*
 * Keeps a tree of windowless widgets attached to one native widget and carries their changes up to
 * it. Only the root stores the host; the others reach it through their parents. A link has two
 * ends, the parent's child list and the child's parent pointer, whose methods call each other
 * until reentrancyGuard or the equal-parent test stops them. Changes of content, place or
 * visibility become rectangles that each level shifts and clips for its parent until the root
 * hands them to the host widget. Focus and capture live in the host, so it is told before a link
 * is cut.
 */
#include "Velmo/GUI/LightWidget.h"

#include "Velmo/Containers/StdIterator.h"
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/DragDropTarget.h"
#include "Velmo/GUI/Event.h"

#include <algorithm>
#include <iterator>

namespace Velmo::GUI
{
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{
// Lets the child iterator hand out widgets although the vector stores ownership holders.
struct HolderAdapt
{
    static ILightWidget* Get(const std::unique_ptr<Core::TOwnership<ILightWidget>>& holder) { return holder->object; }
};

using ChildIterator =
    Containers::TStdIterator<std::vector<std::unique_ptr<Core::TOwnership<ILightWidget>>>, HolderAdapt, ILightWidget>;

bool IsEmpty(const C2DRectangle& r)
{
    return r.width <= 0 || r.height <= 0;
}

} // namespace

CLightWidget::CLightWidget()
    : cursor(CCursor::CreateSystemCursor(0)),
      lightMouseTarget(*this),
      lightKeyboardTarget(*this),
      recursiveGraphics(*this),
      invalidateCommand(this, &CLightWidget::OnGraphicsRedraw),
      sizeCommand(this, &CLightWidget::OnGraphicsSizeChanged)
{
}

CLightWidget::~CLightWidget()
{
    // Set first, because the calls below come back to GetSize, which must no longer reach for the
    // derived class's graphics. The empty size it then gives also makes the parent's invalidation
    // a no-op.
    destroying = true;
    // A widget still in a tree leaves it first, so that no parent or host keeps naming it.
    if (parent)
        parent->RemoveChild(this);
    else if (host)
        ForgetSubtree(*host);
    RemoveAllChildren();
}

// ---- Tree maintenance ----------------------------------------------------------------

IInputManager* CLightWidget::GetHost()
{
    return parent ? parent->GetHost() : host;
}

void CLightWidget::AddChild(ILightWidget* child, int ownership, ILightWidget* insertAfter)
{
    if (!child || child == this || reentrancyGuard)
        return;
    reentrancyGuard = true;
    // Only a child whose parent this already was can be in the list: a new child is never
    // searched for, and one added after the last child goes straight to the end, so that
    // building a skin costs the same per widget whatever the number of its siblings.
    const bool wasChild = child->GetParent() == this;
    // The child's SetParent takes it out of its old parent's list and calls AddChild here again,
    // which returns at the guard. When SetParent started the move, the parents are already equal
    // and this call does nothing.
    child->SetParent(this, ownership, insertAfter);
    auto found = children.rend();
    if (wasChild)
        found = std::find_if(children.rbegin(), children.rend(),
                             [child](const auto& holder) { return holder->object == child; });
    if (found != children.rend())
        (*found)->ownership = ownership;
    else
    {
        // The end is the default, also when insertAfter is not a child of this widget. With
        // children A, B, C and insertAfter A, the new child goes to index 1: A, X, B, C. With
        // insertAfter C the search is skipped, as the end is already right.
        auto place = children.end();
        if (insertAfter && insertAfter != child && !(!children.empty() && children.back()->object == insertAfter))
        {
            auto after = std::find_if(children.begin(), children.end(),
                                      [insertAfter](const auto& holder) { return holder->object == insertAfter; });
            if (after != children.end())
                place = after + 1;
        }
        children.insert(place, std::make_unique<Holder>(child, ownership));
    }
    child->InvalidateAll();
    reentrancyGuard = false;
}

int CLightWidget::RemoveChild(ILightWidget* child)
{
    if (reentrancyGuard)
        return 0;
    reentrancyGuard = true;
    // From the end: the children removed most often are the latest (trailing collection
    // items, a batch taken down in reverse).
    const auto last = std::find_if(children.rbegin(), children.rend(),
                                   [child](const auto& holder) { return holder->object == child; });
    if (last == children.rend())
    {
        reentrancyGuard = false;
        return 0;
    }
    // base() of a reverse iterator points one element further on: for B in A, B, C it names C, and
    // one step back is B.
    const auto found = std::prev(last.base());
    std::unique_ptr<Holder> holder = std::move(*found);
    const int ownership = holder->ownership;
    // With ownership cleared, letting the holder go leaves the child alive; the caller gets the
    // old value and with it the duty to delete.
    holder->ownership = 0;
    children.erase(found);
    // The child's position is relative to this widget, so the rectangle is already in the
    // coordinates that Invalidate expects.
    const C2DRectangle area(child->GetPosition(), child->GetSize());
    // The child calls RemoveChild on its parent from here; the guard makes that nested call return
    // 0.
    child->SetParent(nullptr, 1, nullptr);
    Invalidate(area);
    holder.reset();
    reentrancyGuard = false;
    return ownership;
}

void CLightWidget::RemoveAllChildren()
{
    // Each child is detached the way RemoveChild does it (parent cleared, the host
    // forgets it and its subtree) before an owned one is deleted.
    std::vector<std::unique_ptr<Holder>> removed;
    // The list is emptied before any child is told, so calls made from detaching or deleting
    // children find no half-removed entries.
    removed.swap(children);
    // The earlier value is restored at the end, since the guard may already be set by an outer
    // call.
    const bool guard = reentrancyGuard;
    reentrancyGuard = true;
    for (auto& holder : removed)
    {
        ILightWidget* child = holder->object;
        if (!destroying)
            Invalidate(C2DRectangle(child->GetPosition(), child->GetSize()));
        child->SetParent(nullptr, 1, nullptr);
        holder.reset();
    }
    reentrancyGuard = guard;
}

Containers::IIterator<ILightWidget>* CLightWidget::GetChildren()
{
    return new ChildIterator(children);
}

void CLightWidget::SetParent(ILightWidget* newParent, int ownership, ILightWidget* insertAfter)
{
    if (newParent == parent)
    {
        // A hosted root has a null parent too, so a null newParent returns early only when there
        // is no host to leave either.
        if (newParent || (!hostWidget && !host))
            return;
    }
    // Read before any link changes, so that HandOverScaleFactor can tell a new host widget from
    // the old one.
    IWidget* previousHostWidget = GetParentWidget();
    if (IInputManager* current = GetHost())
    {
        ForgetSubtree(*current);
        RegisterDragDrop(*current, false);
    }
    if (parent)
        parent->RemoveChild(this);
    // Set before AddChild, whose call back into SetParent then sees equal parents and returns.
    parent = newParent;
    if (newParent)
        newParent->AddChild(this, ownership, insertAfter);
    // A parented widget finds its host through the parent, so its own host fields must be empty;
    // with a null parent this completes the detachment.
    hostWidget = nullptr;
    host = nullptr;
    if (IInputManager* reached = GetHost())
    {
        RegisterDragDrop(*reached, true);
        reached->UpdateAutoFocus();
    }
    HandOverScaleFactor(previousHostWidget);
}

void CLightWidget::SetHost(IWidget* newHostWidget, IInputManager* newHost)
{
    // Both are taken first: removal from the parent clears the links through which they are found.
    IWidget* previousHostWidget = GetParentWidget();
    IInputManager* previousHost = GetHost();
    if (previousHost)
        ForgetSubtree(*previousHost);
    if (parent)
    {
        ILightWidget* oldParent = parent;
        oldParent->RemoveChild(this);
        parent = nullptr;
    }
    // From here on the widget is a root, and its descendants reach the new host through it without
    // being updated themselves.
    hostWidget = newHostWidget;
    host = newHost;
    if (previousHost != newHost)
    {
        if (previousHost)
            RegisterDragDrop(*previousHost, false);
        if (newHost)
            RegisterDragDrop(*newHost, true);
    }
    HandOverScaleFactor(previousHostWidget);
}

void CLightWidget::ForgetSubtree(IInputManager& manager)
{
    manager.ForgetWidget(this);
    // The recursion belongs to this class and not to ILightWidget, so a child of another kind is
    // reported by itself.
    for (auto& holder : children)
        if (auto* child = dynamic_cast<CLightWidget*>(holder->object))
            child->ForgetSubtree(manager);
        else
            manager.ForgetWidget(holder->object);
}

void CLightWidget::HandOverScaleFactor(IWidget* previousHostWidget)
{
    IWidget* now = GetParentWidget();
    // A move within the same host widget keeps the scale, and a host without a native handle hands
    // none over here.
    if (now && now != previousHostWidget && now->GetNativeHandle())
        recursiveGraphics.SetScaleFactor(now->GetScaleFactor());
}

void CLightWidget::RegisterDragDrop(IInputManager& manager, bool add)
{
    // The host counts widgets and not sources: three sources on this widget still make one call.
    if (!dragSources.empty())
        manager.EnableDragSources(add);
    for (IDragDropTarget* target : dropTargets)
        RegisterDropTypes(manager, *target, add);
}

void CLightWidget::RegisterDropTypes(IInputManager& manager, IDragDropTarget& target, bool add)
{
    // The iterator is owned here. The target is asked for its types both when adding and when
    // removing, so it must name the same ones each time for the host's counts to match.
    std::unique_ptr<Containers::IConstValueIterator<const char*>> types(target.BuildSupportedTypesIterator());
    if (!types)
        return;
    for (types->Begin(); !types->IsAtEnd(); types->Next())
        if (types->GetValue() != nullptr)
            manager.RegisterDropType(types->GetValue(), add);
}

void CLightWidget::BringToFront()
{
    ILightWidget* oldParent = parent;
    if (!oldParent)
        return;
    // Taken out and appended again, A in A, B, C ends up as B, C, A and is drawn last. On the way
    // out the host forgets the focus, capture and hover of this subtree.
    const int ownership = oldParent->RemoveChild(this);
    oldParent->AddChild(this, ownership, nullptr);
}

ILightWidget* CLightWidget::Root()
{
    ILightWidget* widget = this;
    while (ILightWidget* up = widget->GetParent())
        widget = up;
    return widget;
}

IWidget* CLightWidget::GetParentWidget()
{
    if (!parent)
        return hostWidget;
    return parent->GetParentWidget();
}

C2DPoint CLightWidget::GetAbsolutePosition() const
{
    // Positions add up along the parents: (5, 5) inside a parent at (10, 20) gives (15, 25).
    C2DPoint result = position;
    if (parent)
        result += parent->GetAbsolutePosition();
    return result;
}

C2DPoint CLightWidget::GetScreenPosition()
{
    IWidget* widget = GetParentWidget();
    if (!widget)
        return C2DPoint();
    C2DPoint result = widget->GetScreenPosition();
    result += GetAbsolutePosition();
    return result;
}

Win32::HWND CLightWidget::GetTopLevelWindow()
{
    IWidget* widget = GetParentWidget();
    return widget ? widget->GetTopLevelWindow() : nullptr;
}

void CLightWidget::NotifyVisibilityChanged()
{
    visibilityChangedEvent.Notify();
    // Walks by index and reads the size anew each time, because a listener may add or remove
    // children and so move the vector's storage.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->object->NotifyVisibilityChanged();
}

void CLightWidget::NotifyPositionChanged()
{
    genericEvent.Notify();
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->object->NotifyPositionChanged();
}

// ---- Graphics and size -----------------------------------------------------------------

const Graphics::I2DGraphics* CLightWidget::GetGraphics() const
{
    // Casting const away lets a derived class supply just the non-const version.
    return const_cast<CLightWidget*>(this)->GetGraphics();
}

void CLightWidget::ConnectGraphics()
{
    Graphics::I2DGraphics* graphics = GetGraphics();
    graphics->GetRedrawEvent().AddListener(invalidateCommand);
    graphics->GetSizeChangedEvent().AddListener(sizeCommand);
}

// Has to run while the derived class still exists: GetGraphics is pure virtual here, so the base
// destructor cannot do it.
void CLightWidget::DisconnectGraphics()
{
    Graphics::I2DGraphics* graphics = GetGraphics();
    graphics->GetRedrawEvent().RemoveListener(invalidateCommand);
    graphics->GetSizeChangedEvent().RemoveListener(sizeCommand);
}

C2DSize CLightWidget::GetSize() const
{
    // The derived part (and its graphics) is gone while the base is destroyed.
    if (destroying)
        return C2DSize();
    return GetGraphics()->GetSize();
}

void CLightWidget::SetSize(const C2DSize& size)
{
    // Only the graphics is told; the repaint and the size event follow from its own size-changed
    // event.
    GetGraphics()->SetSize(size);
}

void CLightWidget::OnGraphicsSizeChanged()
{
    // The old area is marked as well as the new one. Shrinking from 100x20 to 60x20 would
    // otherwise leave the strip from 60 to 100 unpainted in the parent.
    Invalidate(C2DRectangle(C2DPoint(), lastSize));
    InvalidateAll();
    // Updated before listeners run, so that a size change made by one of them starts from the
    // right old area.
    lastSize = GetSize();
    sizeChangedEvent.Notify();
}

void CLightWidget::OnGraphicsRedraw(const C2DRectangle& area)
{
    Invalidate(area);
}

// ---- Visibility, position, opacity -----------------------------------------------------

void CLightWidget::UpdateAutoFocus()
{
    if (IInputManager* manager = GetHost())
        manager->UpdateAutoFocus();
}

void CLightWidget::Show(bool show)
{
    if (show == shown)
        return;
    // InvalidateRect passes nothing up for a hidden widget, so hiding marks the area before the
    // flag changes and showing marks it after.
    if (shown)
        InvalidateInParent();
    shown = show;
    if (shown)
        InvalidateInParent();
    shownChangedEvent.Notify();
    NotifyVisibilityChanged();
    UpdateAutoFocus();
}

bool CLightWidget::IsVisible() const
{
    if (!shown)
        return false;
    if (parent)
        return parent->IsVisible();
    // Reached only at the root; a tree without a host widget is not visible.
    return hostWidget && hostWidget->IsVisible();
}

void CLightWidget::SetPosition(const C2DPoint& point)
{
    if (point == position)
        return;
    // The area is shifted by the current position, so it is marked once before the move and once
    // after: a 10x10 widget going from (0, 0) to (50, 0) marks both squares.
    if (shown)
        InvalidateInParent();
    position = point;
    if (shown)
        InvalidateInParent();
    positionChangedEvent.Notify();
    NotifyPositionChanged();
    if (shown)
        UpdateAutoFocus();
}

void CLightWidget::MoveBy(const C2DPoint& delta)
{
    if (delta.x == 0 && delta.y == 0)
        return;
    C2DPoint moved = position;
    moved += delta;
    SetPosition(moved);
}

void CLightWidget::SetOpacity(float value)
{
    // Out-of-range values are clamped before the comparison, so 1.5 on a fully opaque widget
    // becomes 1.0 and raises no event.
    const double clamped = std::clamp(static_cast<double>(value), 0.0, 1.0);
    if (clamped == opacity)
        return;
    opacity = clamped;
    // The widget's own content is the same, only its mix with what lies beneath changes, so its
    // content events stay silent.
    InvalidateInParent();
    opacityChangedEvent.Notify();
}

bool CLightWidget::IsTransparent() const
{
    // Opaque drawing is not enough: partial opacity or a mode other than source-over also lets
    // what lies beneath show.
    return GetGraphics()->IsTransparent() || opacity < 1.0 || blendMode != 2;
}

void CLightWidget::SetBlendMode(int mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    InvalidateAll();
}

void CLightWidget::SetDoubleBuffered(bool buffered)
{
    if (buffered == recursiveGraphics.doubleBuffered)
        return;
    recursiveGraphics.doubleBuffered = buffered;
    // Turning buffering off frees the bitmap at once; turning it on allocates nothing here.
    if (!buffered)
        recursiveGraphics.backBuffer.reset();
}

// ---- Invalidation ------------------------------------------------------------------------

void CLightWidget::InvalidateRect(const C2DRectangle& area, bool markContent)
{
    if (IsEmpty(area))
        return;
    if (shown)
    {
        if (parent)
        {
            // A 20x5 area at (0, 0) of a widget at (90, 10) becomes (90, 10, 20, 5); in a 100x50
            // parent it is clipped to (90, 10, 10, 5). Nothing goes up when no part lies inside
            // the parent.
            C2DRectangle moved(area.x + position.x, area.y + position.y, area.width, area.height);
            const C2DRectangle clipped =
                C2DRectangle::Intersection(moved, C2DRectangle(C2DPoint(), parent->GetSize()));
            if (!IsEmpty(clipped))
                parent->Invalidate(clipped, true);
        }
        else if (hostWidget)
            hostWidget->Invalidate(area, true);
    }
    // Raised even for a hidden widget: its listeners still learn that the content changed, though
    // no repaint is asked for.
    if (markContent)
    {
        invalidatedAreaEvent.Notify(area);
        invalidatedEvent.Notify();
    }
}

void CLightWidget::Invalidate(const C2DRectangle& area, bool)
{
    InvalidateRect(area, true);
}

void CLightWidget::InvalidateAll()
{
    Invalidate(C2DRectangle(C2DPoint(), GetSize()));
}

void CLightWidget::InvalidateInParent()
{
    InvalidateRect(C2DRectangle(C2DPoint(), GetSize()), false);
}

// ---- State and focus ---------------------------------------------------------------------

void CLightWidget::UpdateState()
{
    EWidgetState value = kDisabled;
    if (enabled)
        value = lightMouseTarget.mouseInside ? kMouseInside : (HasFocus() ? kFocused : kNormal);
    state.SetValue(value);
}

void CLightWidget::Enable(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    // The state is brought up to date first, so listeners of the enable event read the new value.
    UpdateState();
    enableChangedEvent.Notify();
    UpdateAutoFocus();
}

void CLightWidget::SetFocus(bool focus)
{
    // Giving up the focus works only for the widget that holds it, so a call with false cannot
    // take it from another one.
    IInputManager* manager = GetHost();
    if (!manager)
        return;
    if (focus)
    {
        if (acceptFocus)
            manager->SetFocus(this);
    }
    else if (manager->GetFocus() == static_cast<ILightWidget*>(this))
        manager->SetFocus(nullptr);
}

bool CLightWidget::HasFocus() const
{
    IInputManager* manager = const_cast<CLightWidget*>(this)->GetHost();
    // No focus flag is kept here: the host's record is the one truth, and without a host the
    // answer is false.
    return manager && manager->GetFocus() == static_cast<const ILightWidget*>(this);
}

bool CLightWidget::HasMouseCapture() const
{
    auto* self = const_cast<CLightWidget*>(this);
    IInputManager* manager = self->GetHost();
    return manager && manager->HasMouseCapture(self);
}

void CLightWidget::SetAutoFocus(bool autoFocus)
{
    if (autoFocus == lightMouseTarget.autoFocus)
        return;
    lightMouseTarget.autoFocus = autoFocus;
    // With the mouse already inside, the focus is taken now and does not wait for the mouse to
    // enter again.
    if (autoFocus && lightMouseTarget.mouseInside)
        SetFocus(true);
}

bool CLightWidget::HitTest(const C2DPoint& point)
{
    const C2DSize size = GetSize();
    // The point is relative to this widget, and the right and bottom edges are outside: a width of
    // 10 takes x = 0 but not x = 10. Within the box the graphics decides, so shaped widgets can
    // refuse points.
    if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height)
        return false;
    return GetGraphics()->HitTest(point);
}

Core::TIArgEventProvider<const IKeyEvent&>& CLightWidget::GetKeyDownEvent(IKeyEventFilter* filter)
{
    return keyDownEvents.GetKeyEvent(filter);
}

Core::TIArgEventProvider<const IKeyEvent&>& CLightWidget::GetKeyUpEvent(IKeyEventFilter* filter)
{
    return keyUpEvents.GetKeyEvent(filter);
}

void CLightWidget::SetCursor(const ICursor* given)
{
    // The widget owns its clone and the caller keeps the original. The clone is made before the
    // old cursor is deleted, so passing the current cursor back in works.
    cursor.reset(given ? given->Clone() : nullptr);
}

// ---- Drag and drop -----------------------------------------------------------------------

bool CLightWidget::AddDragDropSource(IDragDropSource* source)
{
    if (!source || std::find(dragSources.begin(), dragSources.end(), source) != dragSources.end())
        return false;
    // The pointer is not owned; the source must be removed before it is destroyed.
    dragSources.push_back(source);
    // Only the first source reaches the host, just as only the removal of the last one does.
    if (dragSources.size() == 1)
        if (IInputManager* manager = GetHost())
            manager->EnableDragSources(true);
    return true;
}

bool CLightWidget::RemoveDragDropSource(IDragDropSource* source)
{
    auto found = std::find(dragSources.begin(), dragSources.end(), source);
    if (found == dragSources.end())
        return false;
    dragSources.erase(found);
    if (dragSources.empty())
        if (IInputManager* manager = GetHost())
            manager->EnableDragSources(false);
    return true;
}

bool CLightWidget::AddDragDropTarget(IDragDropTarget* target)
{
    if (!target || std::find(dropTargets.begin(), dropTargets.end(), target) != dropTargets.end())
        return false;
    dropTargets.push_back(target);
    if (IInputManager* manager = GetHost())
        RegisterDropTypes(*manager, *target, true);
    return true;
}

bool CLightWidget::RemoveDragDropTarget(IDragDropTarget* target)
{
    auto found = std::find(dropTargets.begin(), dropTargets.end(), target);
    if (found == dropTargets.end())
        return false;
    dropTargets.erase(found);
    // The target is still asked for its types here, so it must be alive when it is removed.
    if (IInputManager* manager = GetHost())
        RegisterDropTypes(*manager, *target, false);
    return true;
}

IDragDropSource* CLightWidget::FindDragDropSource(const C2DPoint& point)
{
    if (!HitTest(point))
        return nullptr;
    // Sources are asked in the order they were added, and the first active one wins.
    for (IDragDropSource* source : dragSources)
        if (source->IsActiveAt(point))
            return source;
    return nullptr;
}

IDragDropTarget* CLightWidget::FindDropTarget(const C2DPoint& point)
{
    if (!HitTest(point) || dropTargets.empty())
        return nullptr;
    // The earliest added target answers for the whole widget; the next one takes its place once it
    // is removed.
    return dropTargets.front();
}

} // namespace Velmo::GUI
