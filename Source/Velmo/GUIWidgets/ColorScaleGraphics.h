#pragma once

// A strip whose colour runs from a low to a high colour over a parameter's values as a
// viewer configuration lays them out (zoom, offset, reverse and response curve apply), and
// the display-only widget that shows it. One pixel is computed per position and the strip
// is stretched over the widget. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/HSVGradient.h"
#include "Velmo/Graphics/SharedBitmap.h"

namespace Velmo::DataModel::GUIWidgets
{

class CColorScaleGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The configuration is borrowed and must outlive the drawer.
    explicit CColorScaleGraphics(Controls::IParamViewerConfig* config);
    ~CColorScaleGraphics() override;

    // Redraw also when the colour is the same.
    void SetLowColor(const Core::CColor& colour);
    void SetHighColor(const Core::CColor& colour);
    // 0 horizontal (position 0 at the left), other values vertical (position 0 at the bottom).
    void SetOrientation(int value);
    // The strip as last computed (grows, never shrinks).
    const Graphics::CDIBBitmap& GetStrip() const { return strip; }

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    bool IsTransparent() const override { return false; }
    void SetScaleFactor(double) override {}

private:
    void OnChanged() { Invalidate(); }

    Core::TCommand<CColorScaleGraphics> redrawCommand{this, &CColorScaleGraphics::OnChanged};
    int orientation = 0;
    Controls::IParamViewerConfig* config;
    Graphics::CHSVGradient gradient;
    Graphics::CDIBBitmap strip{Core::C2DSize(0, 0), 32};
    double opacity = 1.0;
};

// The "COLOR_SCALE" widget: a configuration of its own and the scale on it; takes no input.
class CGUIColorScaleViewer : public GUI::CLightWidget
{
public:
    explicit CGUIColorScaleViewer(const Objects::IConstParamInfo* info = nullptr);
    ~CGUIColorScaleViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CParamViewerConfig& GetConfig() { return config; }
    CColorScaleGraphics& GetScaleGraphics() { return graphics; }

private:
    Controls::CParamViewerConfig config;
    CColorScaleGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
