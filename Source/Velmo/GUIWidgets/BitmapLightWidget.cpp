/*
 * Connects the graphics once the image member exists and disconnects before it is destroyed.
 */
#include "Velmo/GUIWidgets/BitmapLightWidget.h"

namespace Velmo::GUI::LightWidgets
{

CBitmapLightWidget::CBitmapLightWidget()
{
    ConnectGraphics();
}

CBitmapLightWidget::~CBitmapLightWidget()
{
    DisconnectGraphics();
}

} // namespace Velmo::GUI::LightWidgets
