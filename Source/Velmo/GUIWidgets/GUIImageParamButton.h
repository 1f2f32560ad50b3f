#pragma once

// The skins' param button: each click moves the param to its next position (wrapping when
// looping), shown as the frame of a film strip per state like the knob. UI thread only.

#include "Velmo/GUIWidgets/ButtonWidget.h"
#include "Velmo/GUIWidgets/ParamKnobGraphics.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageParamButton : public TButtonWidget<CParamButtonKind, CKnobFilmStripDrawer>
{
public:
    explicit CGUIImageParamButton(Controls::IWritableParamObject* param);

    CParamKnobGraphics& GetKnobGraphics() { return drawer; }
};

} // namespace Velmo::DataModel::GUIWidgets
