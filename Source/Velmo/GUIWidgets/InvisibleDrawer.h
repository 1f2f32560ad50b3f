#pragma once

// The drawer of the invisible param widgets (knob, slider, pads): nothing drawn, and the whole
// widget takes the mouse. Made, like every drawer of those widget templates, from the widget's
// behaviour and the widget. UI thread only.

#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::GUI
{
class CLightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

class CInvisibleDrawer : public Graphics::C2DEmptyGraphics
{
public:
    template <class Behaviour>
    CInvisibleDrawer(Behaviour&, GUI::CLightWidget&) : C2DEmptyGraphics(true, true)
    {
    }
};

} // namespace Velmo::DataModel::GUIWidgets
