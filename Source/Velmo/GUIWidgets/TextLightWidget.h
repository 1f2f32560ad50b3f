#pragma once

// A window-less label: owns its text and the text drawer that shows it. Writing the text
// redraws it (and resizes the widget when built to fit its text). Takes no input.
// UI thread only.

#include "Velmo/DataModel/CaptureText.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::GUI::LightWidgets
{

class CTextLightWidget : public CLightWidget
{
public:
    CTextLightWidget(bool transparentBackground, bool fitToText);
    ~CTextLightWidget() override;

    // The shown text; its value-changed event tells listeners.
    Core::TIValue<const char*>& GetText() { return text; }
    // Font, colours, alignment, margins and fitting are the drawer's.
    Graphics::CTextDrawer& GetTextDrawer() { return drawer; }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }

private:
    DataModel::CCaptureText text{""};
    Graphics::CTextDrawer drawer;
};

} // namespace Velmo::GUI::LightWidgets
