#pragma once

// What the colour-map drawers share: a two-colour gradient from the low to the high colour,
// the sample rate and anti-aliasing settings, the settings-changed and extra-pixels events
// and the opacity. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/HSVGradient.h"

namespace Velmo::DataModel::GUIWidgets
{

class CColorMapDrawerBase : public Graphics::C2DGraphicsBase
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
    // Raised by extraPixelsCommand, which the drawer hangs on its size and zoom changes.
    Core::IEventProvider& GetExtraPixelsChangedEvent() { return extraPixelsChangedEvent; }

    // I2DDrawer
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    void SetScaleFactor(double) override {}

protected:
    Core::CColor lowColor{0, 0, 0};
    Core::CColor highColor{255, 255, 255};
    float sampleRate = 1.0f;
    bool antiAlias = false;
    Graphics::CHSVGradient gradient;
    double opacity = 1.0;
    Core::TCommand<CColorMapDrawerBase> extraPixelsCommand{this, &CColorMapDrawerBase::OnZoom};

private:
    void OnZoom() { extraPixelsChangedEvent.Notify(); }
    void SettingsChanged();

    Core::CEventProvider settingsChangedEvent;
    Core::CEventProvider extraPixelsChangedEvent;
};

} // namespace Velmo::DataModel::GUIWidgets
