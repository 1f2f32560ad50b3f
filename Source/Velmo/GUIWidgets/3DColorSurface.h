#pragma once

// A model surface drawn as coloured quads over the x and y axes: the surface's value is both
// the height and, through an HSV gradient from the low to the high colour, the colour. Draw
// style 0 shows the sample points, 1 a wireframe, any other value filled quads. Repaints when
// the surface or its display changes.

#include <memory>
#include <vector>

#include "Velmo/Core/Color.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"
#include "Velmo/Graphics/HSVGradient.h"

namespace Velmo::DataModel::Controls
{
class ISurfaceViewer;
}

namespace Velmo::DataModel::GUIWidgets
{

class C3DColorSurface : public GUI::OpenGL::C3DObjectBase
{
public:
    // Takes ownership of the surface viewer; without one nothing is drawn.
    explicit C3DColorSurface(Controls::ISurfaceViewer* surface);
    ~C3DColorSurface() override;

    // Colours of the values 0 and 1; a change notifies while visible.
    void SetLowColor(const Core::CColor& color);
    void SetHighColor(const Core::CColor& color);
    const Core::CColor& GetLowColor() const { return lowColor; }
    const Core::CColor& GetHighColor() const { return highColor; }
    // Stores and notifies when the value changes.
    void SetDrawStyle(int style);
    int GetDrawStyle() const { return drawStyle; }
    Controls::ISurfaceViewer* GetSurface() const { return surface.get(); }

    void DrawContent() override;

    // Samples per axis at most, whatever the axis's step count.
    static constexpr int MaxSamplesPerAxis = 4096;

private:
    struct SColumn
    {
        std::vector<double> values;
        std::vector<double> colors; // red, green, blue per sample, 0 to 1
    };

    void SampleColumn(double x, double y0, double dy, int count, SColumn& column) const;

    std::unique_ptr<Controls::ISurfaceViewer> surface;
    Core::CColor lowColor;
    Core::CColor highColor{255, 255, 255};
    int drawStyle = 2;
    // From the low colour (value 0) to the high colour (value 1).
    Graphics::CHSVGradient gradient;
    // The previous and the current column of the sampler.
    SColumn columns[2];
};

} // namespace Velmo::DataModel::GUIWidgets
