/*
 * Ties the invisible pad's x and y pixel ranges to its drawer's size for as long as the pad lives,
 * through one size listener.
 */
#include "Velmo/GUIWidgets/ParamScratchPad.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamPad::CGUIInvisibleParamPad(Controls::IWritableParamObject* xParam,
                                             Controls::IWritableParamObject* yParam,
                                             Controls::IWritableParamObject* zParam,
                                             System::ITimerProvider* timerProvider)
    : TParamPad(xParam, yParam, zParam, timerProvider)
{
    drawer.GetSizeChangedEvent().AddListener(sizeCommand);
}

CGUIInvisibleParamPad::~CGUIInvisibleParamPad()
{
    drawer.GetSizeChangedEvent().RemoveListener(sizeCommand);
}

void CGUIInvisibleParamPad::OnSizeChanged()
{
    // A 200 by 100 drawer gives 200 pixels for x and 100 for y; z keeps its own range.
    const Core::C2DSize size = drawer.GetSize();
    behaviour.SetPixelRange(SParamGestureSettings::kX, size.width);
    behaviour.SetPixelRange(SParamGestureSettings::kY, size.height);
}

} // namespace Velmo::DataModel::GUIWidgets
