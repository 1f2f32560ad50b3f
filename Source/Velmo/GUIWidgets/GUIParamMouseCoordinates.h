#pragma once

// An invisible widget that writes where the pointer hovers into two params: x from the left
// edge (0) to the right edge (1), y from the bottom edge (0) to the top edge (1). No button is
// needed. A hover is one gesture: the captures begin with the first move over the widget and
// end when the pointer leaves it (or the widget goes). UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/PointerPositions.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CMouseCoordinatesMouseControl : public GUI::CMouseTarget
{
public:
    // Everything is borrowed.
    CMouseCoordinatesMouseControl(GUI::IMouseTarget* next, Graphics::IConst2DSize* size, Controls::CParamControl* x,
                                  Controls::CParamControl* y);
    ~CMouseCoordinatesMouseControl() override;

    void OnMouseMove(const GUI::IMouseEvent& event) override;
    // The adapter reports the first move over the widget as the enter: it places too.
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;
    // Ends the hover's captures.
    void EndHover() { pointer.End(); }

private:
    Graphics::IConst2DSize* size;
    CPointerPositions pointer;
};

class CGUIParamMouseCoordinates : public GUI::CLightWidget
{
public:
    CGUIParamMouseCoordinates(Controls::IWritableParamObject* xParam, Controls::IWritableParamObject* yParam);
    ~CGUIParamMouseCoordinates() override;

    Controls::CParamControl& GetXControl() { return xControl; }
    Controls::CParamControl& GetYControl() { return yControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &mouseControl; }

private:
    Controls::CParamControl xControl;
    Controls::CParamControl yControl;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CMouseCoordinatesMouseControl mouseControl;
};

} // namespace Velmo::DataModel::GUIWidgets
