/*
 * Moves one enable listener from the old action to the new, so that the control's own event relays
 * the action's changes.
 */
#include "Velmo/DataModel/Controls/ActionControl.h"

namespace Velmo::DataModel::Controls
{

CActionControl::CActionControl(Objects::IAction* newAction)
{
    SetAction(newAction);
}

CActionControl::~CActionControl()
{
    EndCapture();
    SetAction(nullptr);
}

void CActionControl::SetAction(Objects::IAction* newAction)
{
    if (newAction == action)
        return;
    const bool wasEnabled = IsEnabled();
    if (action)
        action->GetEnableChangedEvent().RemoveListener(enableCommand);
    action = newAction;
    if (action)
        action->GetEnableChangedEvent().AddListener(enableCommand);
    // No action counts as enabled: going from none to an enabled action is silent, to a disabled
    // one notifies.
    if (IsEnabled() != wasEnabled)
        enableChangedEvent.Notify();
}

void CActionControl::Execute()
{
    if (action && action->IsEnabled())
        action->Execute();
}

} // namespace Velmo::DataModel::Controls
