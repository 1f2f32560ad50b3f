/*
 * Hosts a tree of light widgets inside one native window: the window's mouse, keyboard, size,
 * enable and drag events come in here and go on to the widget they concern. Mouse and drag events
 * find that widget by a walk down the tree from the root, or take the one holding the capture, and
 * reach it in its own coordinates. Key and wheel events go to the focused widget. The input
 * manager holds focus, capture and the drag registrations, and the mouse target holds the hovered
 * widget. These are plain pointers into the tree, so ForgetWidget must be told of a widget before
 * it goes away.
 */
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <memory>
#include <vector>

namespace Velmo::GUI
{
using Core::C2DPoint;

namespace
{
// Turns a point from a parent's coordinates into those of a child at `b`: (50, 40) with a child at
// (30, 10) gives (20, 30).
C2DPoint Minus(const C2DPoint& a, const C2DPoint& b)
{
    return C2DPoint(a.x - b.x, a.y - b.y);
}

// The point lies strictly inside the child: its left and top edge lines belong to the parent.
// The size (through the child's graphics) is asked only of children the point is right of and
// below: a hit test asks every child of each level it goes through.
bool StrictlyInside(ILightWidget& child, const C2DPoint& p)
{
    const C2DPoint at = child.GetPosition();
    // For a child at (10, 5) sized 20 by 10, whole-number hits run from x 11 to 29 and from y 6 to
    // 14; x 10 and x 30 both miss.
    if (!(p.x > at.x && p.y > at.y))
        return false;
    const Core::C2DSize size = child.GetSize();
    return p.x < at.x + size.width && p.y < at.y + size.height;
}

// Top-most first through the visible children, then the widget itself when `accept` takes it.
// Every level of a walk keeps its children on one list (`levels`), above the levels it is
// below, and takes them off again: a hit test, run at every mouse message, makes one list
// rather than one for each level it goes through.
template <class Accept>
ILightWidget* Find(std::vector<ILightWidget*>& levels, ILightWidget* widget, const C2DPoint& point,
                   const Accept& accept)
{
    if (!widget || !widget->IsVisible())
        return nullptr;
    // The destructor cuts the list back to its length on entry, on every way out of the function,
    // including the early return of a found widget. The caller's loop relies on this: its own
    // children must be the last entries again when the call returns.
    struct SLevel
    {
        std::vector<ILightWidget*>& list;
        const size_t mark = list.size();
        ~SLevel() { list.resize(mark); }
    } level{levels};
    {
        // The children are copied to the list and the iterator is freed before the walk goes
        // deeper, so no iterator stays open during the recursive calls or `accept`.
        std::unique_ptr<Containers::IIterator<ILightWidget>> it(widget->GetChildren());
        for (it->Begin(); !it->IsAtEnd(); it->Next())
            levels.push_back(it->Get());
    }
    // Backwards, because a later child lies over an earlier one. The loop goes by index, not by
    // iterator, since a deeper call pushes onto the same vector and may move its storage. With a
    // mark of 3 and two children it looks at entries 4 and 3.
    for (size_t i = levels.size(); i > level.mark; --i)
    {
        ILightWidget* child = levels[i - 1];
        // A child under the point that yields nothing does not end the search: the siblings
        // beneath it are tried next, and the widget itself last.
        if (child->IsShown() && StrictlyInside(*child, point))
            if (ILightWidget* found = Find(levels, child, Minus(point, child->GetPosition()), accept))
                return found;
    }
    // `accept` is asked only after the children have all failed, so a widget that it refuses can
    // still have a child that is found.
    return accept(*widget, point) ? widget : nullptr;
}

// The same with a list of its own. (Not a thread_local one: a module holding a thread-local
// object with a destructor is never unloaded, and each copy of it loaded stays.)
template <class Accept>
ILightWidget* Find(ILightWidget* widget, const C2DPoint& point, const Accept& accept)
{
    std::vector<ILightWidget*> levels;
    // A walk that holds no more than 64 widgets at a time allocates once.
    levels.reserve(64);
    return Find(levels, widget, point, accept);
}

// Sends one notification with the position moved into the widget's coordinates. The translated
// event is a local of this call, so a mouse target must not keep a reference to it.
template <class Event>
void Deliver(ILightWidget* widget, const IMouseEvent& event, void (IMouseTarget::*notification)(const Event&))
{
    const C2DPoint at = widget->GetAbsolutePosition();
    Private::CTranslatedMouseEvent translated(event, C2DPoint(-at.x, -at.y));
    (widget->GetMouseTarget()->*notification)(translated);
}

// Asks only the widget itself, not its children or whatever covers it. This is how a captured
// widget learns whether the mouse is still over it.
bool Hits(ILightWidget* widget, const IMouseEvent& event)
{
    return widget->HitTest(Minus(event.GetPosition(), widget->GetAbsolutePosition()));
}
} // namespace

// A disabled or insensitive widget is passed over, not treated as a wall: the point falls through
// to a sibling beneath or to the parent. A null result means that nothing takes the mouse there.
ILightWidget* CLightWidgetAdapter::FindMouseWidget(ILightWidget* widget, const C2DPoint& point)
{
    return Find(widget, point, [](ILightWidget& w, const C2DPoint& p) {
        return w.IsEnabled() && w.IsMouseSensitive() && w.HitTest(p);
    });
}

// The mouse rule plus GetAcceptFocus, so the answer can be an ancestor of what FindMouseWidget
// gives: over a child that refuses focus inside a panel that accepts it, the panel is found.
ILightWidget* CLightWidgetAdapter::FindFocusWidget(ILightWidget* widget, const C2DPoint& point)
{
    return Find(widget, point, [](ILightWidget& w, const C2DPoint& p) {
        return w.IsEnabled() && w.IsMouseSensitive() && w.HitTest(p) && w.GetAcceptFocus();
    });
}

ILightWidget* CLightWidgetAdapter::FindDragSourceWidget(ILightWidget* widget, const C2DPoint& point,
                                                       IDragDropSource*& source)
{
    // Needed because the walk can end without asking the lambda at all, as with a null or hidden
    // root. Otherwise each widget asked overwrites `source`, so after the walk it is either the
    // accepted widget's source or null.
    source = nullptr;
    return Find(widget, point, [&source](ILightWidget& w, const C2DPoint& p) {
        source = w.IsEnabled() ? w.FindDragDropSource(p) : nullptr;
        return source != nullptr;
    });
}

// Works as FindDragSourceWidget does: `target` and the returned widget are both set or both null.
ILightWidget* CLightWidgetAdapter::FindDropTargetWidget(ILightWidget* widget, const C2DPoint& point,
                                                       IDragDropTarget*& target)
{
    target = nullptr;
    return Find(widget, point, [&target](ILightWidget& w, const C2DPoint& p) {
        target = w.IsEnabled() ? w.FindDropTarget(p) : nullptr;
        return target != nullptr;
    });
}

namespace
{
// Lets the iterator hand out the map's keys as C strings. The pointer belongs to the key, so it is
// good only until that entry is erased.
struct CTypeNameAdapt
{
    static const char* Get(const std::pair<const std::string, int>& entry) { return entry.first.c_str(); }
};

// The event in the widget's coordinates, for a call on that widget's source or target.
template <class Call>
auto Translated(ILightWidget* widget, const IMouseEvent& event, const Call& call)
{
    const C2DPoint at = widget->GetAbsolutePosition();
    Private::CTranslatedMouseEvent translated(event, C2DPoint(-at.x, -at.y));
    // The call finishes before `translated` goes out of scope; its result is passed back by value.
    return call(static_cast<const IMouseEvent&>(translated));
}
} // namespace

bool CLightWidgetAdapterDragSource::IsActiveAt(const C2DPoint& point)
{
    // A local source, so that asking about a point leaves the drag in progress and its
    // `currentSource` alone.
    IDragDropSource* source = nullptr;
    return CLightWidgetAdapter::FindDragSourceWidget(root, point, source) != nullptr;
}

Graphics::I2DGraphics* CLightWidgetAdapterDragSource::GetDragImage()
{
    return currentSource ? currentSource->GetDragImage() : nullptr;
}

// The source answers relative to its widget; adding the widget's absolute position gives a point
// in the root's coordinates.
C2DPoint CLightWidgetAdapterDragSource::GetDragImagePosition()
{
    C2DPoint position;
    if (currentWidget)
        position += currentWidget->GetAbsolutePosition();
    if (currentSource)
        position += currentSource->GetDragImagePosition();
    return position;
}

bool CLightWidgetAdapterDragSource::IsTypeSupported(const char* type)
{
    return currentSource && currentSource->IsTypeSupported(type);
}

int CLightWidgetAdapterDragSource::BeginDrag(const C2DPoint& origin, const IMouseEvent& event)
{
    // The search uses the press point, not the event's position: by the time a drag begins the
    // mouse may already be over another widget. The pair found here serves the other calls until
    // EndDrag or Forget.
    currentWidget = CLightWidgetAdapter::FindDragSourceWidget(root, origin, currentSource);
    if (!currentWidget)
        return 0;
    // The press point in the widget's own coordinates.
    const C2DPoint widgetOrigin = Minus(origin, currentWidget->GetAbsolutePosition());
    return Translated(currentWidget, event,
                      [&](const IMouseEvent& translated) { return currentSource->BeginDrag(widgetOrigin, translated); });
}

bool CLightWidgetAdapterDragSource::GiveFeedback(int operation)
{
    return currentSource && currentSource->GiveFeedback(operation);
}

void CLightWidgetAdapterDragSource::EndDrag(int operation)
{
    // The pair is cleared before the source is told, so whatever its EndDrag calls back into finds
    // no drag in progress.
    IDragDropSource* source = currentSource;
    currentSource = nullptr;
    currentWidget = nullptr;
    if (source)
        source->EndDrag(operation);
}

// Drops the pair without calling EndDrag on the source. The remaining calls of that drag then
// answer null, false or 0.
void CLightWidgetAdapterDragSource::Forget(ILightWidget* widget)
{
    if (widget != nullptr && widget == currentWidget)
    {
        currentWidget = nullptr;
        currentSource = nullptr;
    }
}

Containers::IConstValueIterator<const char*>* CLightWidgetAdapterDragSource::BuildSupportedTypesIterator() const
{
    return currentSource ? currentSource->BuildSupportedTypesIterator() : nullptr;
}

bool CLightWidgetAdapterDragSource::SaveDataForType(System::IClipboard& clipboard, const char* type) const
{
    return currentSource && currentSource->SaveDataForType(clipboard, type);
}

// Keeps a count for each type, as several widgets may register the same one. After two adds and
// one removal the count is 1 and the type stays; the second removal erases it. The entry has to go
// at zero because the supported types are read from the keys, whatever their count.
void CLightWidgetAdapterDropTarget::CountType(const char* type, bool add)
{
    if (!type)
        return;
    if (add)
    {
        ++types[type];
        return;
    }
    auto found = types.find(type);
    if (found != types.end() && --found->second <= 0)
        types.erase(found);
}

// Brings the cached pair up to date for `point` and leaves the current pair as it is; comparing
// the two is how the callers notice a move to another target. The last result is reused only
// during a drag, at the same point and with a target found, so a point without one is searched
// again each time.
void CLightWidgetAdapterDropTarget::Refresh(const C2DPoint& point)
{
    if (dragging && cachedTarget && point == cachedPoint)
        return;
    cachedWidget = CLightWidgetAdapter::FindDropTargetWidget(root, point, cachedTarget);
    cachedPoint = point;
}

void CLightWidgetAdapterDropTarget::Clear()
{
    cachedTarget = nullptr;
    cachedWidget = nullptr;
    currentTarget = nullptr;
    currentWidget = nullptr;
    dragging = false;
}

// The two pairs are checked apart, since they can name different widgets between Refresh and
// SwitchToCached. With the cached target null, the next Refresh searches again even at an unmoved
// point.
void CLightWidgetAdapterDropTarget::Forget(ILightWidget* widget)
{
    if (widget == nullptr)
        return;
    if (widget == currentWidget)
    {
        currentWidget = nullptr;
        currentTarget = nullptr;
    }
    if (widget == cachedWidget)
    {
        cachedWidget = nullptr;
        cachedTarget = nullptr;
    }
}

bool CLightWidgetAdapterDropTarget::IsActiveAt(const C2DPoint& point)
{
    Refresh(point);
    return cachedTarget != nullptr;
}

Containers::IConstValueIterator<const char*>* CLightWidgetAdapterDropTarget::BuildSupportedTypesIterator() const
{
    // Nothing here keeps the new iterator, so it is the caller's to free.
    return new Containers::TStdConstValueIterator<decltype(types), CTypeNameAdapt, const char*>(types);
}

int CLightWidgetAdapterDropTarget::OnDragEnter(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    dragging = true;
    cachedPoint = event.GetPosition();
    // Searches directly instead of through Refresh, so a new drag cannot start with a result left
    // from earlier at the same point.
    cachedWidget = CLightWidgetAdapter::FindDropTargetWidget(root, cachedPoint, cachedTarget);
    currentWidget = cachedWidget;
    currentTarget = cachedTarget;
    if (!currentTarget)
        return 0;
    return Translated(currentWidget, event, [&](const IMouseEvent& translated) {
        return currentTarget->OnDragEnter(data, translated, allowed);
    });
}

// Makes the cached pair the current one: the old target gets its leave before the new one gets its
// enter. The result is the new target's answer to the enter, or 0 over no target.
int CLightWidgetAdapterDropTarget::SwitchToCached(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    if (currentTarget)
        currentTarget->OnDragLeave();
    currentTarget = cachedTarget;
    currentWidget = cachedWidget;
    if (!currentTarget)
        return 0;
    return Translated(currentWidget, event, [&](const IMouseEvent& translated) {
        return currentTarget->OnDragEnter(data, translated, allowed);
    });
}

int CLightWidgetAdapterDropTarget::OnDragOver(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    Refresh(event.GetPosition());
    // The widget is compared as well, because two widgets may answer with the same target object
    // while their coordinates differ. After a switch the enter stands in for this drag-over; the
    // target's first OnDragOver comes with the next event.
    if (cachedTarget != currentTarget || cachedWidget != currentWidget)
        return SwitchToCached(data, event, allowed);
    if (!currentTarget)
        return 0;
    return Translated(currentWidget, event, [&](const IMouseEvent& translated) {
        return currentTarget->OnDragOver(data, translated, allowed);
    });
}

void CLightWidgetAdapterDropTarget::OnDragLeave()
{
    // Kept in a local, since Clear wipes `currentTarget`. Clearing first means that the target's
    // own code runs with the drag already over.
    IDragDropTarget* target = currentTarget;
    Clear();
    if (target)
        target->OnDragLeave();
}

int CLightWidgetAdapterDropTarget::QueryDrop(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    Refresh(event.GetPosition());
    // Unlike in OnDragOver, the answer to the enter is not the result here: the new target is
    // still asked QueryDrop below.
    if (cachedTarget != currentTarget || cachedWidget != currentWidget)
        SwitchToCached(data, event, allowed);
    if (!currentTarget)
        return 0;
    return Translated(currentWidget, event, [&](const IMouseEvent& translated) {
        return currentTarget->QueryDrop(data, translated, allowed);
    });
}

int CLightWidgetAdapterDropTarget::OnDrop(System::IClipboard& data, const IMouseEvent& event, int allowed)
{
    Refresh(event.GetPosition());
    // The drop goes to the target that was last entered, in the coordinates of its widget. Both
    // are saved before Clear, which ends the drag before the target handles the data.
    IDragDropTarget* target = currentTarget;
    ILightWidget* widget = currentWidget;
    Clear();
    if (!target)
        return 0;
    return Translated(widget, event,
                      [&](const IMouseEvent& translated) { return target->OnDrop(data, translated, allowed); });
}

// SetHost ties the tree to this window and its input manager. Then the window takes its first size
// and enabled state from the root. From there on changes run both ways: the two listeners carry
// the root's to the window, OnSize and OnEnable the window's to the root.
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
    // The listeners come off first, so that nothing the root does while it is detached calls back
    // into an adapter being destroyed.
    root.object->GetEnableChangedEvent().RemoveListener(rootEnableCommand);
    root.object->GetGraphics()->GetSizeChangedEvent().RemoveListener(rootSizeCommand);
    root.object->SetParent(nullptr, 1, nullptr);
    // Widgets still in the tree keep their registrations: the window lets go of both here.
    if (inputManager.dragSource)
        RemoveDragDropSource(inputManager.dragSource.get());
    if (inputManager.dropTarget)
        RemoveDragDropTarget(inputManager.dropTarget.get());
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

void CLightWidgetAdapter::SetMouseSensitive(bool sensitive)
{
    root.object->SetMouseSensitive(sensitive);
    CWidget::SetMouseSensitive(sensitive);
}

// True if some widget in the tree could take the mouse, wherever it lies. It tells nothing of a
// given point; AcceptsMouseAt adds the hit test for that.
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
    // Set on the root only; GetCursor reads the hovered widget's cursor, so this one counts while
    // the root itself is hovered.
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
    // Goes through SetFocus so that the focused widget still gets its OnKillFocus; capture and
    // hover are just dropped, with no notification.
    inputManager.SetFocus(nullptr);
    inputManager.capture = nullptr;
    mouseTarget.hovered = nullptr;
    CWidgetEventsTarget::OnDestroy(event);
}

void CLightWidgetAdapter::ResetTree()
{
    // Done before the children are removed, so the focused widget hears of the loss while it is
    // still in the tree.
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

// Focus may follow the mouse only when no native capture is held and this window's top-level
// window is the active one, so hovering does not pull focus from another window.
bool CLightWidgetAdapter::MayAutoFocus() const
{
    return !CWidget::HasMouseCapture() &&
           Win32::GetActiveWindow() == const_cast<CLightWidgetAdapter*>(this)->GetTopLevelWindow();
}

// ---- Input manager ---------------------------------------------------------------------

ILightWidget* CLightWidgetAdapter::CInputManager::SetFocus(ILightWidget* widget)
{
    // `focused` is changed before anyone is told, so a widget asking during OnKillFocus already
    // sees the new state.
    ILightWidget* previous = focused;
    focused = widget;
    Private::CDummyEvent dummy;
    if (widget != previous && previous)
        previous->GetKeyboardTarget()->OnKillFocus(dummy);
    // When the window's own focus has to change, the new widget is not told here: the native event
    // comes back through CKeyboardTarget::OnSetFocus, which tells `focused`, and telling it here
    // as well would do so twice. The flag stops the nested SetFocus that
    // CKeyboardTarget::OnKillFocus makes from changing the native focus again.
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
    // The cursor comes in screen pixels, is made relative to the window and then logical, the
    // units the hit test works in.
    Win32::POINT cursor{0, 0};
    Win32::GetCursorPos(&cursor);
    Win32::ScreenToClient(adapter.GetNativeHandle(), &cursor);
    const C2DPoint point = ToLogical(adapter.GetNativeHandle(), C2DPoint(cursor.x, cursor.y));
    ILightWidget* found = FindFocusWidget(adapter.root.object, point);
    // Only the widget found is asked for GetAutoFocus; if it declines, its parents are not tried.
    if (found && found->GetAutoFocus())
        found->SetFocus(true);
}

ILightWidget* CLightWidgetAdapter::CInputManager::SetMouseCapture(ILightWidget* widget)
{
    ILightWidget* previous = capture;
    capture = widget;
    return previous;
}

// Counts the widgets' requests: the first creates and registers one shared source for the whole
// window, and the last to go removes it. Going from 2 to 1 changes nothing, and a surplus disable
// is ignored.
void CLightWidgetAdapter::CInputManager::EnableDragSources(bool enable)
{
    if (enable)
    {
        if (dragSourceCount++ == 0)
        {
            dragSource = std::make_unique<CLightWidgetAdapterDragSource>(adapter.root.object);
            adapter.AddDragDropSource(dragSource.get());
        }
        return;
    }
    if (dragSourceCount <= 0)
        return;
    if (--dragSourceCount == 0 && dragSource)
    {
        // Unregistered before it is freed, or the window would be left with a dangling pointer.
        adapter.RemoveDragDropSource(dragSource.get());
        dragSource.reset();
    }
}

// `dropTypeCount` is the total over all types, while the target counts each type apart. One widget
// adding "a" and another adding "a" and "b" make a total of 3, with "a" at 2 and "b" at 1. The
// shared target lives until the total is back at 0.
void CLightWidgetAdapter::CInputManager::RegisterDropType(const char* type, bool add)
{
    if (add)
    {
        ++dropTypeCount;
        if (!dropTarget)
            dropTarget = std::make_unique<CLightWidgetAdapterDropTarget>(adapter.root.object);
        // Removed and added again, so that the window registers the new set of types.
        adapter.RemoveDragDropTarget(dropTarget.get());
        dropTarget->CountType(type, true);
        adapter.AddDragDropTarget(dropTarget.get());
        return;
    }
    if (dropTypeCount <= 0 || !dropTarget)
        return;
    --dropTypeCount;
    adapter.RemoveDragDropTarget(dropTarget.get());
    // The last registration is gone, so the target goes with its whole type map and needs no
    // CountType.
    if (dropTypeCount == 0)
    {
        dropTarget.reset();
        return;
    }
    dropTarget->CountType(type, false);
    adapter.AddDragDropTarget(dropTarget.get());
}

// Clears every pointer to the widget held by the input manager, the mouse target and the two drag
// adapters. It must run while the widget is still alive, as a focused one gets OnKillFocus. The
// window's native focus is left as it is, and a hovered widget gets no OnMouseLeave.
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
    if (dragSource)
        dragSource->Forget(widget);
    if (dropTarget)
        dropTarget->Forget(widget);
}

// ---- Mouse routing ---------------------------------------------------------------------

void CLightWidgetAdapter::CMouseTarget::Press(const IMouseEvent& event, bool right)
{
    ILightWidget* rootWidget = adapter.root.object;
    ILightWidget* widget = FindMouseWidget(rootWidget, event.GetPosition());
    // Captured before the press is delivered, so that the handler already runs with the capture. A
    // press that hits no widget clears any earlier capture.
    adapter.inputManager.SetMouseCapture(widget);
    if (widget)
        Deliver(widget, event, right ? &IMouseTarget::OnRButtonDown : &IMouseTarget::OnLButtonDown);
    // When the pressed widget does not take focus itself, the nearest one at that point that does
    // gets it, such as the panel around a plain label.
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
        // The capture is read again: if the up handler gave it up, or the widget was forgotten
        // meanwhile, no click follows. A release without a captured press gives an up but no
        // click.
        if (widget == adapter.inputManager.capture)
            Deliver(widget, event, right ? &IMouseTarget::OnRButtonClick : &IMouseTarget::OnLButtonClick);
    }
    // With both buttons down, releasing one keeps the capture, so the other's release still
    // reaches the same widget.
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
    // Hovering moves the focus only if the entered widget does not accept focus itself, and only
    // to a widget that asks for it through GetAutoFocus.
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
    // While a widget holds the capture it is the only candidate, so others get no enter as the
    // mouse crosses them.
    ILightWidget* widget = capture ? capture : FindMouseWidget(adapter.root.object, event.GetPosition());
    if (widget && widget == capture && widget->IsMouseInside() && !Hits(widget, event))
    {
        Deliver(widget, event, &IMouseTarget::OnMouseLeave);
        hovered = nullptr;
    }
    // Going from A to B, A gets its leave here and B an enter at the end, both from one event; B's
    // first move comes with the next. `hovered` is cleared before A is called, so A's handler no
    // longer finds itself hovered.
    if (hovered && hovered != widget)
    {
        ILightWidget* left = hovered;
        hovered = nullptr;
        Private::CDummyEvent none;
        INativeEvent* native = event.GetNativeEvent();
        // The leave carries no mouse position. An event with no native one behind it is built on
        // the dummy instead, as there must be something to refer to.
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
    // A captured widget with the mouse outside keeps getting moves but does not become hovered;
    // when the mouse comes back over it, it gets an enter instead.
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
    // A native capture means that a button press is still being followed outside the window, so
    // the widget's capture has to outlast the leave.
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
    // Enter goes out before the drag and leave after it, so the widget sees each drag event
    // between the two. Leaving and coming back during one drag repeats the pair.
    if (!hovered && Hits(widget, event))
    {
        hovered = widget;
        Deliver(widget, event, &IMouseTarget::OnMouseEnter);
    }
    const C2DPoint at = widget->GetAbsolutePosition();
    Private::CTranslatedMouseEvent translated(event, C2DPoint(-at.x, -at.y));
    // Translated here rather than through Deliver, because the handler's result has to be
    // returned.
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
    // The wheel follows the focus, not the pointer, and the event is passed on untranslated.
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
    // With no focused widget no key is claimed.
    return focused && focused->GetKeyboardTarget()->AcceptsKeyEvent(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnSetFocus(const IEvent& event)
{
    // The second half of CInputManager::SetFocus: a widget given focus while the window had none
    // is told here, once the native focus arrives.
    if (ILightWidget* focused = adapter.inputManager.focused)
        focused->GetKeyboardTarget()->OnSetFocus(event);
}

void CLightWidgetAdapter::CKeyboardTarget::OnKillFocus(const IEvent&)
{
    // The widget is forgotten, not remembered for later: when the window regains focus, none is
    // told until SetFocus names one again.
    adapter.inputManager.SetFocus(nullptr);
    adapter.inputManager.SetMouseCapture(nullptr);
}

} // namespace Velmo::GUI
