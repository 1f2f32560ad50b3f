#pragma once

// What the colour-map drawers share on top of the graph drawers' base: a two-colour gradient
// from the low to the high colour, the sample rate and anti-aliasing settings and the
// settings-changed event. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUIWidgets/GraphDrawerBase.h"
#include "Velmo/Graphics/HSVGradient.h"

namespace Velmo::DataModel::GUIWidgets
{

class CColorMapDrawerBase : public CGraphDrawerBase
{
public:
    CColorMapDrawerBase();

    // Each stores on a real change, raises the settings-changed event and repaints.
    void SetLowColor(const Core::CColor& colour);
    void SetHighColor(const Core::CColor& colour);
    void SetSampleRate(float rate);
    void SetAntiAlias(bool value);
    bool IsAntiAlias() const { return antiAlias; }

    Core::IEventProvider& GetSettingsChangedEvent() { return settingsChangedEvent; }

protected:
    Core::CColor lowColor{0, 0, 0};
    Core::CColor highColor{255, 255, 255};
    float sampleRate = 1.0f;
    bool antiAlias = false;
    Graphics::CHSVGradient gradient;

private:
    void SettingsChanged();

    Core::CEventProvider settingsChangedEvent;
};

} // namespace Velmo::DataModel::GUIWidgets
