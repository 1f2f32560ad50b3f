#pragma once

// A text that edits a param like the film-strip knob: it shows the param's text and takes
// drag, wheel, keys, reset and the fine-edit dialog, each gesture inside one capture. Its text
// colour follows the pushable state (disabled, normal, focused, mouse over, pushed).
// UI thread only.

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/BaseParamTextViewer.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/ParamKnobWidget.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::DataModel::GUIWidgets
{

class CTextControlGraphics : public Graphics::C2DGraphicsBase
{
public:
    // Both are borrowed and outlive the graphics.
    CTextControlGraphics(Core::TIConstValue<const char*>* text, Core::TIConstValue<PushableWidget::EStateValue>* state,
                         bool fitToText);
    ~CTextControlGraphics() override;

    // A state outside 0..4 is ignored.
    void SetStateTextColor(int state, const Core::CColor& colour);
    Core::CColor GetStateTextColor(int state) const { return colours[state < 0 || state > 4 ? 1 : state]; }
    Graphics::CTextDrawer& GetTextDrawer() { return drawer; }

    void Draw(Graphics::IDrawSurface& surface) override { drawer.Draw(surface); }
    bool HitTest(const Core::C2DPoint& point) const override { return drawer.HitTest(point); }
    bool SetOpacity(double opacity) override { return drawer.SetOpacity(opacity); }
    bool IsTransparent() const override { return drawer.IsTransparent(); }
    void SetScaleFactor(double factor) override { drawer.SetScaleFactor(factor); }
    void SetSize(const Core::C2DSize& size) override;

private:
    void OnStateChanged();
    void OnTextSizeChanged() { SetSize(drawer.GetSize()); }
    void OnDrawerRedraw(const Core::C2DRectangle& area)
    {
        dynamic_cast<Core::TIArgNotify<const Core::C2DRectangle&>&>(GetRedrawEvent()).Notify(area);
    }
    int StateIndex() const;

    Graphics::CTextDrawer drawer;
    Core::CColor colours[PushableWidget::kStateCount];
    Core::TArgCommand<CTextControlGraphics, const Core::C2DRectangle&> redrawForwarder{
        this, &CTextControlGraphics::OnDrawerRedraw};
    Core::TCommand<CTextControlGraphics> stateCommand{this, &CTextControlGraphics::OnStateChanged};
    Core::TCommand<CTextControlGraphics> sizeCommand{this, &CTextControlGraphics::OnTextSizeChanged};
    Core::TIConstValue<PushableWidget::EStateValue>* state;
};

// The drawer of the param text control: the param's text, kept up to date by its own viewer,
// coloured after the pushable state. The viewer comes first: the text drawer reads it at once.
class CParamTextDrawerViewer
{
protected:
    explicit CParamTextDrawerViewer(Controls::IWritableParamObject* param) : textViewer(param) {}
    Controls::CParamTextViewer textViewer;
};

class CParamTextDrawer : private CParamTextDrawerViewer, public CTextControlGraphics
{
public:
    // The param may be null (bound later through the text viewer).
    template <class Behaviour>
    CParamTextDrawer(Behaviour& behaviour, GUI::CLightWidget&, Controls::IWritableParamObject* param,
                     bool transparentBackground, bool fitToText)
        : CParamTextDrawerViewer(param), CTextControlGraphics(&textViewer, &behaviour.GetWidgetState(), fitToText)
    {
        SetSystemColours(transparentBackground);
    }

    Controls::CParamTextViewer& GetTextViewer() { return textViewer; }

private:
    void SetSystemColours(bool transparentBackground);
};

// A text that edits a param like the film-strip knob, on the knob's template and behaviour.
class CGUIParamTextControl
    : public TParamKnobWidget<CParamKnobMouseControl, CParamTextDrawer, IParamControlWidget::EKind::kNumber>
{
public:
    // The param may be null (bound later through the param control and the text viewer); so
    // may the timer provider (each wheel event is then its own capture).
    CGUIParamTextControl(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider,
                         bool transparentBackground, bool fitToText)
        : TParamKnobWidget(param, timerProvider, param, transparentBackground, fitToText)
    {
    }

    void SetHorizontal(bool horizontal) { GetMouseControl().SetHorizontal(horizontal); }
    Controls::CParamTextViewer& GetTextViewer() { return drawer.GetTextViewer(); }
    CTextControlGraphics& GetTextGraphics() { return drawer; }
};

} // namespace Velmo::DataModel::GUIWidgets
