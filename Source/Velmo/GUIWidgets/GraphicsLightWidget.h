#pragma once

// The plain window-less widget that shows one drawer: its size is the drawer's size, and it
// repaints exactly the rectangles the drawer invalidates. It takes no input of its own.
// UI thread only.

#include "Velmo/Core/Ownership.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::GUI::LightWidgets
{

class CGraphicsLightWidget : public CLightWidget
{
public:
    // Ownership 1: the widget destroys the graphics, after leaving its events. A borrowed
    // graphics must outlive the widget. Null is refused as an empty graphics.
    CGraphicsLightWidget(Graphics::I2DGraphics* graphics, int ownership);
    ~CGraphicsLightWidget() override;

    Graphics::I2DGraphics* GetGraphics() override { return graphics.object; }

private:
    Core::TOwnership<Graphics::I2DGraphics> graphics;
};

} // namespace Velmo::GUI::LightWidgets
