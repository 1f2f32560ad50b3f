#include "Velmo/DataModel/GUIWidgets/GUIImageParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamButton::CGUIImageParamButton(Controls::IWritableParamObject* param)
    : paramControl(param),
      state(this),
      graphics(&paramControl, &state, &paramControl),
      userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, &paramControl, &state)
{
    SetAutoFocus(true);
    ConnectGraphics();
    graphics.SetFramesCount(2);
}

CGUIImageParamButton::~CGUIImageParamButton()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
