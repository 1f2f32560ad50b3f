#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamButton::CGUIInvisibleParamButton(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
    SetAutoFocus(true);
    ConnectGraphics();
}

CGUIInvisibleParamButton::~CGUIInvisibleParamButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
