/*
 * Connects the frame's graphics while the widget lives and turns off mouse sensitivity.
 */
#include "Velmo/GUIWidgets/GUIImageGroupBox.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIImageGroupBox::CGUIImageGroupBox()
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIImageGroupBox::~CGUIImageGroupBox()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
