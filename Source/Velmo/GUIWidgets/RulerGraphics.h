#pragma once

// A row or column of value labels at the positions of a grid's main and origin lines on the
// same parameter viewer configuration, each written as the parameter's own value text, and
// the display-only widget that shows it. One label parameter, text viewer and text drawer
// serve every label. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIRulerGraphics : public Graphics::C2DGraphicsBase
{
public:
    // The configuration is borrowed and must outlive the drawer.
    explicit CGUIRulerGraphics(Controls::IParamViewerConfig* config);
    ~CGUIRulerGraphics() override;

    // Each stores and redraws only on a real change.
    void SetOrientation(int value);
    void SetMargin(int value);
    void SetCentred(bool value);
    void SetTextColor(const Core::CColor& colour);
    int GetOrientation() const { return orientation; }
    // Sets the labels' font and redraws.
    void SetFont(const Graphics::IFont& font);
    const Graphics::IFont& GetFont() const { return labelDrawer.GetFont(); }
    // Makes the ruler as high as a label.
    void FitHeightToText();

    Controls::CParamTextViewer& GetLabelTextViewer() { return labelViewer; }
    Graphics::CTextDrawer& GetLabelDrawer() { return labelDrawer; }

    // The labels drawn at most for a parameter without steps: one per this many pixels of
    // the axis, and never closer than a label's own extent.
    static constexpr int kContinuousLabelSpacing = 40;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double opacity) override { return labelDrawer.SetOpacity(opacity); }
    // I2DGraphics
    bool IsTransparent() const override { return true; }
    void SetScaleFactor(double factor) override { labelDrawer.SetScaleFactor(factor); }

private:
    void OnChanged() { Invalidate(); }
    void SetLabel(double position);
    double LabelCount(int axisSpan);

    int orientation = 0;
    Controls::IParamViewerConfig* config;
    Objects::CCaptureParam labelParam;
    int margin = 0;
    bool centred = true;
    Controls::CParamTextViewer labelViewer;
    Graphics::CTextDrawer labelDrawer;
    Core::TCommand<CGUIRulerGraphics> redrawCommand{this, &CGUIRulerGraphics::OnChanged};
};

// The "RULER" widget: a configuration of its own and the ruler on it; takes no input.
class CGUIRuler : public GUI::CLightWidget
{
public:
    explicit CGUIRuler(const Objects::IConstParamInfo* info = nullptr);
    ~CGUIRuler() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CParamViewerConfig& GetConfig() { return config; }
    CGUIRulerGraphics& GetRulerGraphics() { return graphics; }

private:
    Controls::CParamViewerConfig config;
    CGUIRulerGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
