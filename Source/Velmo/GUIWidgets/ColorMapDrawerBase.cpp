/*
 * Keeps the gradient's end colours equal to the stored low and high colours, from the defaults
 * onwards, and sends each accepted change through one step that notifies listeners before it asks
 * for a repaint.
 */
#include "Velmo/GUIWidgets/ColorMapDrawerBase.h"

#include <cmath>

namespace Velmo::DataModel::GUIWidgets
{

CColorMapDrawerBase::CColorMapDrawerBase()
{
    gradient.SetStartColor(lowColor);
    gradient.SetEndColor(highColor);
}

void CColorMapDrawerBase::SettingsChanged()
{
    settingsChangedEvent.Notify();
    Invalidate();
}

void CColorMapDrawerBase::SetLowColor(const Core::CColor& colour)
{
    if (colour == lowColor)
        return;
    lowColor = colour;
    gradient.SetStartColor(colour);
    SettingsChanged();
}

void CColorMapDrawerBase::SetHighColor(const Core::CColor& colour)
{
    if (colour == highColor)
        return;
    highColor = colour;
    gradient.SetEndColor(colour);
    SettingsChanged();
}

void CColorMapDrawerBase::SetSampleRate(float rate)
{
    // NaN differs even from itself, so without its own test it would be stored and repainted on
    // each call.
    if (rate == sampleRate || std::isnan(rate))
        return;
    sampleRate = rate;
    SettingsChanged();
}

void CColorMapDrawerBase::SetAntiAlias(bool value)
{
    if (value == antiAlias)
        return;
    antiAlias = value;
    SettingsChanged();
}

} // namespace Velmo::DataModel::GUIWidgets
