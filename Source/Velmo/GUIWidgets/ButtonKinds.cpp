/*
 * Keeps the widget enabled exactly as the left action control is, from Bind until destruction.
 */
#include "Velmo/GUIWidgets/ButtonKinds.h"

#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CActionButtonKind::~CActionButtonKind()
{
    left.GetEnableChangedEvent().RemoveListener(enableCommand);
}

void CActionButtonKind::Bind(GUI::ILightWidget& owner, CActionButtonUserControl&)
{
    widget = &owner;
    left.GetEnableChangedEvent().AddListener(enableCommand);
    // The event tells only of later changes, so the current state is applied once here.
    UpdateEnabled();
}

void CActionButtonKind::UpdateEnabled()
{
    widget->Enable(left.IsEnabled());
}

} // namespace Velmo::DataModel::GUIWidgets
