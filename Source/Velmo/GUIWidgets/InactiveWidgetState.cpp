/*
 * Listens to the widget's state value from construction to destruction and recomputes the active
 * or inactive value on each change.
 */
#include "Velmo/GUIWidgets/InactiveWidgetState.h"

#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CInactiveWidgetState::CInactiveWidgetState(GUI::ILightWidget* widget)
    : Core::TValue<InactiveWidget::EStateValue>(InactiveWidget::kActive), widget(widget)
{
    widget->GetState().GetValueChangedEvent().AddListener(updateCommand);
    // The listener hears only later changes, so a widget that is already disabled is read here.
    Update();
}

CInactiveWidgetState::~CInactiveWidgetState()
{
    widget->GetState().GetValueChangedEvent().RemoveListener(updateCommand);
}

void CInactiveWidgetState::Update()
{
    SetValue(widget->IsEnabled() ? InactiveWidget::kActive : InactiveWidget::kInactive);
}

} // namespace Velmo::DataModel::GUIWidgets
