/*
 * Turns presses, releases, pointer crossings and disabling into OnHold and OnLetGo calls on the
 * kind. The kind is asked each time whether the button is held, so repeated calls fall through.
 * The only gesture state kept here is pressedOutside, which remembers a captured press that the
 * pointer has left.
 */
#include "Velmo/GUIWidgets/ButtonBehavior.h"

#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::DataModel::GUIWidgets
{

CButtonBehavior::CButtonBehavior(GUI::IWidgetBase* widget, IKind& kind) : widget(widget), kind(kind)
{
    if (widget)
        widget->GetEnableChangedEvent().AddListener(enableCommand);
}

CButtonBehavior::~CButtonBehavior()
{
    if (widget)
        widget->GetEnableChangedEvent().RemoveListener(enableCommand);
}

void CButtonBehavior::Hold(int button, bool fresh)
{
    if (!IsHeld())
        kind.OnHold(button, fresh);
}

void CButtonBehavior::LetGo(int button, bool commit)
{
    if (IsHeld())
        kind.OnLetGo(button, commit);
}

void CButtonBehavior::Release(int button)
{
    LetGo(button, widget->IsMouseInside());
    pressedOutside = false;
}

void CButtonBehavior::Leave()
{
    // Must be read before LetGo, after which the kind no longer reports the button as held.
    pressedOutside = IsHeld() && widget->HasMouseCapture();
    LetGo(0, false);
}

void CButtonBehavior::Enter()
{
    if (pressedOutside)
        Hold(0, false);
    else
        LetGo(0, false);
}

void CButtonBehavior::Cancel()
{
    pressedOutside = false;
    LetGo(0, false);
}

// A button switched off while held gets no release: its gesture ends here.
void CButtonBehavior::OnWidgetEnableChanged()
{
    if (widget->IsEnabled())
        return;
    if (kind.ForgetsPressWhenDisabled())
        pressedOutside = false;
    LetGo(0, false);
}

} // namespace Velmo::DataModel::GUIWidgets
