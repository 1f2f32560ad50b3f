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
    GetEnableChangedEvent().AddListener(enableCommand);
}

CGUIImageParamButton::~CGUIImageParamButton()
{
    GetEnableChangedEvent().RemoveListener(enableCommand);
    DisconnectGraphics();
    userControl.Cancel();
}

// A button switched off while held gets no release: its gesture ends here.
void CGUIImageParamButton::OnEnableChanged()
{
    if (!IsEnabled())
        userControl.Cancel();
}

} // namespace Velmo::DataModel::GUIWidgets
