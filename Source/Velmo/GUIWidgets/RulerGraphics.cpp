#include "Velmo/GUIWidgets/RulerGraphics.h"

#include "Velmo/Graphics/DrawTransform.h"

#include <algorithm>
#include <cmath>

namespace Velmo::DataModel::GUIWidgets
{

CGUIRulerGraphics::CGUIRulerGraphics(Controls::IParamViewerConfig* config)
    : config(config), labelViewer(&labelParam), labelDrawer(&labelViewer, false)
{
    // Labels half a step outside the range show their own values.
    labelParam.clampToRange = false;
    config->GetConfigChangedEvent().AddListener(redrawCommand);
    labelDrawer.SetTransparentBackground(true);
}

CGUIRulerGraphics::~CGUIRulerGraphics()
{
    config->GetConfigChangedEvent().RemoveListener(redrawCommand);
}

void CGUIRulerGraphics::SetOrientation(int value)
{
    if (value == orientation)
        return;
    orientation = value;
    Invalidate();
}

void CGUIRulerGraphics::SetMargin(int value)
{
    if (value == margin)
        return;
    margin = value;
    Invalidate();
}

void CGUIRulerGraphics::SetCentred(bool value)
{
    if (value == centred)
        return;
    centred = value;
    Invalidate();
}

void CGUIRulerGraphics::SetTextColor(const Core::CColor& colour)
{
    if (colour == labelDrawer.GetTextColor())
        return;
    labelDrawer.SetTextColor(colour);
    Invalidate();
}

void CGUIRulerGraphics::SetFont(const Graphics::IFont& font)
{
    labelDrawer.SetFont(font);
    Invalidate();
}

void CGUIRulerGraphics::FitHeightToText()
{
    labelDrawer.SetAutoSizeBoth(true);
    labelDrawer.FitSize();
    const int height = labelDrawer.GetSize().height;
    if (height != 0)
        SetSize(Core::C2DSize(GetSize().width, height));
    labelDrawer.SetAutoSizeBoth(false);
}

void CGUIRulerGraphics::SetLabel(double position)
{
    labelParam.SetValue(config->PositionToValue(position));
    labelDrawer.FitSize();
}

double CGUIRulerGraphics::LabelCount(int axisSpan)
{
    const double count = config->GetVisiblePositionsCount();
    if (count != -1)
        return count;
    // Without steps: labels spaced by their own extent (the default's label measures it),
    // and no closer than the fixed spacing, so the count stays small on any width.
    SetLabel(config->GetDefaultPosition(false));
    const Core::C2DSize box = labelDrawer.GetSize();
    const int extent = std::max(orientation == 0 ? box.width : box.height, kContinuousLabelSpacing);
    return std::floor(double(std::max(axisSpan, 0)) / extent) + 1.0;
}

void CGUIRulerGraphics::Draw(Graphics::IDrawSurface& surface)
{
    if (!config->GetParamInfo())
        return;
    const int width = GetSize().width, height = GetSize().height;
    labelParam.GetInfo().CopyFrom(config->GetParamInfo());
    const bool horizontal = orientation == 0;
    labelDrawer.SetAutoSize(horizontal, !horizontal);
    labelDrawer.SetSize(GetSize());
    labelDrawer.FitSize();
    const int span = (horizontal ? width : height) - 2 * margin - 1;
    const double n = LabelCount(span);
    if (!(n > 1))
        return;
    const double t = 1.0 / (n - 1);
    const double d = config->GetDefaultPosition(false);
    if (!std::isfinite(d))
        return;
    Graphics::IDrawTransform& transform = surface.GetTransform();
    surface.SaveState();
    // Where a label at p goes along the axis, relative to the surface's origin.
    auto place = [&](double p) {
        if (horizontal)
        {
            const int x = int(p * span + 0.5) + margin;
            return centred ? x - labelDrawer.GetSize().width / 2 : x;
        }
        return height - int(p * span + 0.5) - margin;
    };
    if (!horizontal)
    {
        labelDrawer.FitSize();
        if (centred)
            transform.Translate(0, -(labelDrawer.GetSize().height / 2));
    }
    int at = 0;
    auto drawLabel = [&](double p) {
        SetLabel(p);
        const int next = place(p);
        if (horizontal)
            transform.Translate(next - at, 0);
        else
            transform.Translate(0, next - at);
        at = next;
        labelDrawer.Draw(surface);
    };
    // The default's label, then whole steps up and down from it; steps that lie before the
    // labelled range (a default far outside the view) are skipped without drawing.
    drawLabel(d);
    const double low = -t / 2, high = 1 + t / 2;
    for (double k = std::max(1.0, std::ceil((low - d) / t)); d + k * t <= high; ++k)
        drawLabel(d + k * t);
    for (double k = std::max(1.0, std::ceil((d - high) / t)); d - k * t >= low; ++k)
        drawLabel(d - k * t);
    surface.RestoreState();
}

CGUIRuler::CGUIRuler(const Objects::IConstParamInfo* info) : config(info), graphics(&config)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIRuler::~CGUIRuler()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
