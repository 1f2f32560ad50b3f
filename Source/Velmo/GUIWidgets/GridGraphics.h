#pragma once

// A grid of main, origin and subdivision lines over two parameter viewer configurations
// (x: vertical lines, y: horizontal lines), anchored at each parameter's default position,
// and the display-only widget that shows it. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/GraphDrawerBase.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGridGraphics : public CGraphDrawerBase
{
public:
    struct Pen
    {
        Core::CColor color;
        int style = 0;
        double width = 1.0;
    };

    // Both configurations are borrowed and must outlive the drawer.
    CGridGraphics(Controls::IParamViewerConfig* xConfig, Controls::IParamViewerConfig* yConfig);
    ~CGridGraphics() override;

    // Each stores and redraws only on a real change.
    void SetShowXLines(bool value);
    void SetShowYLines(bool value);
    void SetColor(const Core::CColor& value) { Set(mainPen.color, value); }
    void SetPenStyle(int value) { Set(mainPen.style, value); }
    void SetLineWidth(double value) { Set(mainPen.width, value); }
    void SetOriginColor(const Core::CColor& value) { Set(originPen.color, value); }
    void SetOriginPenStyle(int value) { Set(originPen.style, value); }
    void SetOriginLineWidth(double value) { Set(originPen.width, value); }
    void SetSubdivColor(const Core::CColor& value) { Set(subdivPen.color, value); }
    void SetSubdivPenStyle(int value) { Set(subdivPen.style, value); }
    void SetSubdivLineWidth(double value) { Set(subdivPen.width, value); }
    void SetXSubdivCount(int value) { Set(xSubdivCount, value); }
    void SetYSubdivCount(int value) { Set(ySubdivCount, value); }
    int GetXSubdivCount() const { return xSubdivCount; }
    int GetYSubdivCount() const { return ySubdivCount; }

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    // I2DGraphics
    bool IsTransparent() const override { return true; }

private:
    void SelectPen(Graphics::IDrawSurface& surface, const Pen& pen) const;
    void DrawVerticalLine(Graphics::IDrawSurface& surface, int column) const;
    void DrawHorizontalLine(Graphics::IDrawSurface& surface, int row) const;

    Controls::IParamViewerConfig* xConfig;
    Controls::IParamViewerConfig* yConfig;
    bool showXLines = true;
    bool showYLines = true;
    Pen mainPen, originPen, subdivPen;
    int xSubdivCount = 0;
    int ySubdivCount = 0;
};

// The "GRID" widget: two configurations of its own and the grid over them; takes no input.
class CGUIGrid : public GUI::CLightWidget
{
public:
    CGUIGrid(const Objects::IConstParamInfo* xInfo = nullptr, const Objects::IConstParamInfo* yInfo = nullptr);
    ~CGUIGrid() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CParamViewerConfig& GetXConfig() { return xConfig; }
    Controls::CParamViewerConfig& GetYConfig() { return yConfig; }
    CGridGraphics& GetGridGraphics() { return graphics; }

private:
    Controls::CParamViewerConfig xConfig;
    Controls::CParamViewerConfig yConfig;
    CGridGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
