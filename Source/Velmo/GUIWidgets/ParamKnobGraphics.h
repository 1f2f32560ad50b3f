#pragma once

// The knob's drawer: one frame of a film strip, chosen from the param viewer's position, from
// the image of the widget's pushable state. Repaints only when the frame or the shown image
// changes. UI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Value.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/Graphics/MultiFilmStripDrawer.h"

namespace Velmo::Graphics
{
class ISharedImageResource;
}
namespace Velmo::GUI
{
class CLightWidget;
}
namespace Velmo::DataModel::Controls
{
class IParamViewer;
class IParamViewerConfig;
} // namespace Velmo::DataModel::Controls

namespace Velmo::DataModel::GUIWidgets
{

class CParamKnobGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both are borrowed and outlive the graphics; `config` receives the frames count as its
    // positions count and may be null.
    CParamKnobGraphics(Controls::IParamViewer* viewer, Core::TIConstValue<PushableWidget::EStateValue>* state,
                       Controls::IParamViewerConfig* config);
    ~CParamKnobGraphics() override;

    // Empties the five state images and makes the param move in `count` positions. A count
    // below 1 (a broken skin) is taken as 1.
    void SetFramesCount(int count);
    int GetFramesCount() const { return framesCount; }
    // 1 vertical strip, 0 horizontal.
    void SetStripOrientation(int orientation);
    // Takes the picture, and its mouse mask when given (a strip of the same frames), when
    // ownership is 1 (the catalog owns what it holds); an index outside the five states is
    // ignored and the caller keeps both.
    void SetImage(int index, Graphics::ISharedImageResource* image, int ownership,
                  Graphics::ISharedImageResource* mouseMask = nullptr);
    // The widget becomes one frame large.
    void SizeToImages();
    void Update();

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override { drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) const override { return drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return drawer.IsTransparent(); }
    void SetSize(const Core::C2DSize& size) override;
    int GetFrame() const { return drawer.GetFrame(); }
    int GetImageIndex() const { return drawer.GetImageIndex(); }

private:
    // The drawer is always as large as the graphics: its area is the graphics' area.
    void OnDrawerRedraw(const Core::C2DRectangle&) { Invalidate(); }

    Controls::IParamViewer* viewer;
    Core::TIConstValue<PushableWidget::EStateValue>* state;
    Controls::IParamViewerConfig* config;
    Graphics::CMultiFilmStripDrawer drawer;
    Core::TCommand<CParamKnobGraphics> updateCommand{this, &CParamKnobGraphics::Update};
    Core::TArgCommand<CParamKnobGraphics, const Core::C2DRectangle&> redrawForwarder{
        this, &CParamKnobGraphics::OnDrawerRedraw};
    int framesCount = 2;
};

// The film strip of a knob's or a param button's param and pushed state, made from the
// widget's behaviour (its param control and pushed state).
class CKnobFilmStripDrawer : public CParamKnobGraphics
{
public:
    template <class Behaviour>
    CKnobFilmStripDrawer(Behaviour& behaviour, GUI::CLightWidget&)
        : CParamKnobGraphics(&behaviour.GetParamControl(), &behaviour.GetWidgetState(), &behaviour.GetParamControl())
    {
    }
};

} // namespace Velmo::DataModel::GUIWidgets
