#pragma once

// A pair of model curves drawn as one 3-D path: the x curve gives x, the y curve gives y, and
// z runs with the two arguments; a half-transparent ribbon joins the path to the value axes'
// origin line. Repaints when either curve changes.

#include <memory>

#include "Velmo/Core/Color.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"

namespace Velmo::DataModel::Controls
{
class ICurveViewer;
}

namespace Velmo::DataModel::GUIWidgets
{

class C3DXYZCurves : public GUI::OpenGL::C3DObjectBase
{
public:
    // Takes ownership of both curves; without both nothing is drawn.
    C3DXYZCurves(Controls::ICurveViewer* xCurve, Controls::ICurveViewer* yCurve);
    ~C3DXYZCurves() override;

    // Store and notify when the value changes.
    void SetColor(const Core::CColor& value);
    const Core::CColor& GetColor() const { return color; }
    void SetPositionsCount(int value);
    int GetPositionsCount() const { return positionsCount; }
    // 0 the x curve, 1 the y curve.
    Controls::ICurveViewer* GetCurve(int index) const { return curves[index].get(); }

    void DrawContent() override;

private:
    std::unique_ptr<Controls::ICurveViewer> curves[2];
    Core::CColor color;
    int positionsCount = 1024;
};

} // namespace Velmo::DataModel::GUIWidgets
