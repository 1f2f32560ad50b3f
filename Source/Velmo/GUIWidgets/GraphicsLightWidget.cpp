/*
 * Ties a drawer to a widget for the widget's whole life, with an owned empty drawer replacing null
 * so that one exists to connect.
 */
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"

#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::GUI::LightWidgets
{

CGraphicsLightWidget::CGraphicsLightWidget(Graphics::I2DGraphics* newGraphics, int ownership)
    : graphics(newGraphics ? newGraphics : new Graphics::C2DEmptyGraphics(true, false), newGraphics ? ownership : 1)
{
    ConnectGraphics();
}

CGraphicsLightWidget::~CGraphicsLightWidget()
{
    DisconnectGraphics();
}

} // namespace Velmo::GUI::LightWidgets
