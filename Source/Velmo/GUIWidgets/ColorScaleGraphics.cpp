/*
 * Paints a parameter's colour strip by asking the viewer configuration for the value at each
 * position and the gradient for that value's colour. The pixels go into a bitmap kept between
 * paints, which is then stretched over the widget. A command registered with the configuration for
 * the drawer's lifetime repaints when the configuration changes.
 */
#include "Velmo/GUIWidgets/ColorScaleGraphics.h"

#include "Velmo/GUIWidgets/ColorMapPixels.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Math/FunctionsLibrary.h"

namespace Velmo::DataModel::GUIWidgets
{

CColorScaleGraphics::CColorScaleGraphics(Controls::IParamViewerConfig* config) : config(config)
{
    gradient.SetStartColor(Core::CColor(0, 0, 0));
    gradient.SetEndColor(Core::CColor(255, 255, 255));
    config->GetConfigChangedEvent().AddListener(redrawCommand);
}

CColorScaleGraphics::~CColorScaleGraphics()
{
    config->GetConfigChangedEvent().RemoveListener(redrawCommand);
}

void CColorScaleGraphics::SetLowColor(const Core::CColor& colour)
{
    gradient.SetStartColor(colour);
    Invalidate();
}

void CColorScaleGraphics::SetHighColor(const Core::CColor& colour)
{
    gradient.SetEndColor(colour);
    Invalidate();
}

void CColorScaleGraphics::SetOrientation(int value)
{
    if (value == orientation)
        return;
    orientation = value;
    Invalidate();
}

void CColorScaleGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Objects::IConstParamInfo* info = config->GetParamInfo();
    if (!info)
        return;
    const int width = GetSize().width, height = GetSize().height;
    const bool vertical = orientation != 0;
    int count = vertical ? height : width;
    // A count of -1 means one position per pixel along the strip; otherwise the count is rounded,
    // so 9.6 gives 10, and zero or less leaves nothing to draw.
    const double positions = config->GetVisiblePositionsCount();
    if (positions != -1)
        count = positions > 0 ? int(positions + 0.5) : 0;
    if (count <= 1)
        return;
    const int alpha = ColorMap::Alpha(opacity);
    const double min = info->GetMin(), max = info->GetMax();
    const double step = 1.0 / (count - 1);
    auto colourAt = [&](double p) {
        const double v = config->PositionToValue(p);
        return ColorMap::Pixel(gradient, Math::FunctionsLibrary::Normalize(v, min, max), alpha);
    };
    if (!vertical)
    {
        ColorMap::Reserve(strip, std::max(count, width), 1);
        if (!strip.GetBits())
            return;
        uint32_t* row = ColorMap::Row(strip, 0);
        double p = 0.0;
        for (int i = 0; i < count; ++i, p += step)
            row[i] = colourAt(p);
    }
    else
    {
        ColorMap::Reserve(strip, 1, std::max(count, height));
        if (!strip.GetBits())
            return;
        // Bitmap rows run from the top, so positions start at 1 and fall: five positions give 1,
        // 0.75, 0.5, 0.25 and 0.
        double p = 1.0;
        for (int i = 0; i < count; ++i, p -= step)
            ColorMap::Row(strip, i)[0] = colourAt(p);
    }
    // Only the first count pixels belong to this paint; the strip may be longer from an earlier
    // one.
    const Core::C2DRectangle source = vertical ? Core::C2DRectangle(0, 0, 1, count) : Core::C2DRectangle(0, 0, count, 1);
    // The edges are padded: a one-pixel strip stretched across would otherwise fade to
    // transparent towards both sides of the widget.
    Graphics::DrawScaledBitmap(surface, strip, source, Core::C2DRectangle(0, 0, width, height), ColorMap::kFilterBilinear, 1.0,
                               true);
}

// The configuration is declared before the graphics, so it is built first and destroyed last, and
// the drawer can still remove its listener from it.
CGUIColorScaleViewer::CGUIColorScaleViewer(const Objects::IConstParamInfo* info) : config(info), graphics(&config)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIColorScaleViewer::~CGUIColorScaleViewer()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
