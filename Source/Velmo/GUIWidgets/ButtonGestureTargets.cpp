/*
 * Routes mouse and key events into the shared hold and let-go gesture, or into the kind's reset,
 * and passes them on to the next targets. A left press reports its modifiers first, then either
 * resets or holds; its release reports them again before the behaviour decides whether to commit.
 * Single presses, releases, entries and exits go through InOrder, where the kind picks who hears
 * first. Keys act as button 0 and reach the gesture only while the control is enabled.
 */
#include "Velmo/GUIWidgets/ButtonGestureTargets.h"

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

bool CButtonGestureTargets::IKind::IsHoldKey(const GUI::IKeyEvent& event) const
{
    // The range test relies on the arrow and page keys having consecutive codes.
    const int code = event.GetKeyCode();
    return code == GUI::kKeyEnter || (code >= GUI::kKeyArrowUp && code <= GUI::kKeyPgDn);
}

CButtonGestureTargets::CButtonGestureTargets(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys,
                                             GUI::IWidgetBase* widget, IKind& kind)
    : GUI::CMouseTarget(nextMouse), GUI::CKeyboardTarget(nextKeys), kind(kind), behavior(widget, kind)
{
}

CButtonGestureTargets::~CButtonGestureTargets()
{
    behavior.Cancel();
}

void CButtonGestureTargets::Push(bool pushed, bool commit, int button)
{
    // Other numbers are dropped here, since a kind may take any nonzero button for the right one.
    if (button < 0 || button > 1)
        return;
    if (pushed)
        behavior.Hold(button, commit);
    else
        behavior.LetGo(button, commit);
}

void CButtonGestureTargets::Cancel()
{
    behavior.Cancel();
}

void CButtonGestureTargets::Reset()
{
    // A key or modifier click resets in one go, so the capture opens and closes at once.
    kind.BeginReset();
    kind.EndReset();
}

bool CButtonGestureTargets::IsResetKey(const GUI::IKeyEvent& event) const
{
    return kind.Resets() && event.GetKeyCode() == GUI::kKeyCharacter &&
           (event.GetCharacter() == 'd' || event.GetCharacter() == 'D');
}

void CButtonGestureTargets::Press(int button, const GUI::IMouseEvent& event)
{
    if (button == 0)
        kind.OnLeftButtonModifiers(event);
    // A reset click holds nothing, so the release that follows finds no held button and commits
    // nothing.
    if (button == 0 && kind.Resets() && event.IsModifierDown(behavior.GetResetModifierKey()))
        Reset();
    else
        behavior.Hold(button, true);
}

void CButtonGestureTargets::Release(int button, const GUI::IMouseEvent& event)
{
    if (button == 0)
        kind.OnLeftButtonModifiers(event);
    behavior.Release(button);
}

void CButtonGestureTargets::OnLButtonDown(const GUI::IMouseEvent& event)
{
    InOrder([&] { Press(0, event); }, [&] { CMouseTarget::OnLButtonDown(event); });
}

void CButtonGestureTargets::OnLButtonUp(const GUI::IMouseEvent& event)
{
    InOrder([&] { Release(0, event); }, [&] { CMouseTarget::OnLButtonUp(event); });
}

void CButtonGestureTargets::OnLButtonDoubleClick(const GUI::IMouseEvent& event)
{
    // The whole gesture runs here, so a button-up arriving afterwards finds nothing held and does
    // not commit a second time.
    Press(0, event);
    Release(0, event);
    CMouseTarget::OnLButtonDoubleClick(event);
}

// The right button is a second gesture, a reset held until its release, or nothing of the kind's.
void CButtonGestureTargets::OnRButtonDown(const GUI::IMouseEvent& event)
{
    InOrder(
        [&] {
            // Holding takes precedence over resetting. For a kind that only resets, the capture
            // begun here stays open until the button comes up.
            if (kind.HoldsOnRightButton())
                Press(1, event);
            else if (kind.Resets())
                kind.BeginReset();
        },
        [&] { CMouseTarget::OnRButtonDown(event); });
}

void CButtonGestureTargets::OnRButtonUp(const GUI::IMouseEvent& event)
{
    InOrder(
        [&] {
            if (kind.HoldsOnRightButton())
                Release(1, event);
            else if (kind.Resets())
                kind.EndReset();
        },
        [&] { CMouseTarget::OnRButtonUp(event); });
}

void CButtonGestureTargets::OnRButtonDoubleClick(const GUI::IMouseEvent& event)
{
    if (kind.HoldsOnRightButton())
    {
        Press(1, event);
        Release(1, event);
    }
    CMouseTarget::OnRButtonDoubleClick(event);
}

void CButtonGestureTargets::OnMouseLeave(const GUI::IEvent& event)
{
    InOrder([&] { behavior.Leave(); }, [&] { CMouseTarget::OnMouseLeave(event); });
}

void CButtonGestureTargets::OnMouseEnter(const GUI::IMouseEvent& event)
{
    InOrder([&] { behavior.Enter(); }, [&] { CMouseTarget::OnMouseEnter(event); });
}

bool CButtonGestureTargets::AcceptsKeyEvent(const GUI::IKeyEvent& event)
{
    if (IsEnabled() && (IsResetKey(event) || kind.IsHoldKey(event)))
        return true;
    return CKeyboardTarget::AcceptsKeyEvent(event);
}

void CButtonGestureTargets::OnKeyDown(const GUI::IKeyEvent& event)
{
    if (IsEnabled())
    {
        // Key repeats do no harm while holding, because Hold ignores a button that is already
        // held.
        if (IsResetKey(event))
            Reset();
        else if (kind.IsHoldKey(event))
            behavior.Hold(0, true);
    }
    CKeyboardTarget::OnKeyDown(event);
}

void CButtonGestureTargets::OnKeyUp(const GUI::IKeyEvent& event)
{
    // Unlike a mouse release, this commits wherever the pointer is.
    if (IsEnabled() && kind.IsHoldKey(event))
        behavior.LetGo(0, true);
    CKeyboardTarget::OnKeyUp(event);
}

} // namespace Velmo::DataModel::GUIWidgets
