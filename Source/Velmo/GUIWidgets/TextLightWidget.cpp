/*
 * Binds a text drawer to the widget's own text, gives it the system window colours, and keeps it
 * connected to the widget from constructor to destructor.
 */
#include "Velmo/GUIWidgets/TextLightWidget.h"

#include "Velmo/GUI/WindowFunctions.h"

namespace Velmo::GUI::LightWidgets
{

namespace
{
constexpr int kSystemWindowText = 0, kSystemWindow = 3;
}

CTextLightWidget::CTextLightWidget(bool transparentBackground, bool fitToText) : drawer(&text, fitToText)
{
    drawer.SetTransparentBackground(transparentBackground);
    drawer.SetBackgroundColor(GetSystemColor(kSystemWindow));
    drawer.SetTextColor(GetSystemColor(kSystemWindowText));
    ConnectGraphics();
}

CTextLightWidget::~CTextLightWidget()
{
    // Has to happen in the body, while the drawer member still exists.
    DisconnectGraphics();
}

} // namespace Velmo::GUI::LightWidgets
