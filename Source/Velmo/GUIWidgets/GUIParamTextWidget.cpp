/*
 * Shows a param's text in system colours: the viewer follows the param, the drawer reads the
 * viewer, and the widget is connected once the colours are set.
 */
#include "Velmo/GUIWidgets/GUIParamTextWidget.h"

#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIParamTextWidget::CGUIParamTextWidget(Controls::CBaseParamTextViewer::IParam* param, bool fitToText)
    : viewer(param), drawer(&viewer, fitToText)
{
    drawer.SetBackgroundColor(GUI::GetSystemColor(3));
    drawer.SetTextColor(GUI::GetSystemColor(0));
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIParamTextWidget::~CGUIParamTextWidget()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
