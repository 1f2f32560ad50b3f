/*
 * Sets up a param button whose film strip drawer starts with two frames.
 */
#include "Velmo/GUIWidgets/GUIImageParamButton.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageParamButton::CGUIImageParamButton(Controls::IWritableParamObject* param) : TButtonWidget(param)
{
    drawer.SetFramesCount(2);
}

} // namespace Velmo::DataModel::GUIWidgets
