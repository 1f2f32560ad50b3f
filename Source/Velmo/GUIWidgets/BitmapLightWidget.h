#pragma once

// A window-less widget that shows one picture, normal, repeated or stretched, through its
// embedded image drawer. Takes no input. UI thread only.

#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/ImageGraphics.h"

namespace Velmo::GUI::LightWidgets
{

class CBitmapLightWidget : public CLightWidget
{
public:
    CBitmapLightWidget();
    ~CBitmapLightWidget() override;

    // The picture, its fill mode and size are the drawer's.
    Graphics::CImageGraphics& GetImage() { return image; }

    Graphics::I2DGraphics* GetGraphics() override { return &image; }

private:
    Graphics::CImageGraphics image;
};

} // namespace Velmo::GUI::LightWidgets
