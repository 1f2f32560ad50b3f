#pragma once

// The skins' film-strip meter: shows a param's position as one frame of a strip (frame 0 at
// position 0, the last at position 1), with a second strip for the disabled look. Takes no
// input. The skin binds the param through GetParamViewer and fills the strips through
// GetMeterGraphics. UI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/BaseParamViewer.h"
#include "Velmo/GUIWidgets/InactiveWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/MultiFilmStripDrawer.h"

namespace Velmo::Graphics
{
class ISharedImageResource;
}

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamMeterGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both are borrowed and outlive the graphics; the viewer may be null.
    CGUIImageParamMeterGraphics(Controls::CBaseParamViewer* viewer, CInactiveWidgetState* state);
    ~CGUIImageParamMeterGraphics() override;

    // Frames per strip; the param then moves in the same steps. A count below 1 (a broken
    // skin) is taken as 1.
    void SetFrameCount(int count);
    int GetFrameCount() const { return frameCount; }
    // Strip 1 is the normal look, strip 0 the disabled one; the catalog owns the image.
    void SetImage(int strip, Graphics::ISharedImageResource* image);
    // Frames stacked vertically (the default) or side by side.
    void SetVerticalFrames(bool vertical) { filmStrip.SetVertical(vertical); }
    // One frame of the largest strip.
    void SizeToImages();
    void Update();
    int GetFrame() const { return filmStrip.GetFrame(); }
    int GetStrip() const { return filmStrip.GetImageIndex(); }

    void Draw(Graphics::IDrawSurface& surface) override { filmStrip.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) const override { return filmStrip.HitTest(point); }
    bool SetOpacity(double opacity) override { return filmStrip.SetOpacity(opacity); }
    bool IsTransparent() const override { return filmStrip.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;

private:
    void OnStripRedraw(const Core::C2DRectangle& area)
    {
        dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent()).Notify(area);
    }

    Controls::CBaseParamViewer* viewer;
    CInactiveWidgetState* state;
    Graphics::CMultiFilmStripDrawer filmStrip;
    int frameCount = 2;
    Core::TCommand<CGUIImageParamMeterGraphics> updateCommand{this, &CGUIImageParamMeterGraphics::Update};
    Core::TArgCommand<CGUIImageParamMeterGraphics, const Core::C2DRectangle&> redrawForwarder{
        this, &CGUIImageParamMeterGraphics::OnStripRedraw};
};

class CGUIImageParamMeter : public GUI::CLightWidget
{
public:
    explicit CGUIImageParamMeter(Controls::IParamObject* param = nullptr);
    ~CGUIImageParamMeter() override;

    Controls::CParamViewer& GetParamViewer() { return viewer; }
    CGUIImageParamMeterGraphics& GetMeterGraphics() { return graphics; }
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }

private:
    Controls::CParamViewer viewer;
    CInactiveWidgetState inactiveState;
    CGUIImageParamMeterGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
