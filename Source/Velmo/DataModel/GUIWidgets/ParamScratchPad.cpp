/*
 * Keeps an invisible pad's x and y drag ranges equal to its size in pixels, through a listener on
 * its graphics' size event.
 */
#include "Velmo/DataModel/GUIWidgets/ParamScratchPad.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamPad::CGUIInvisibleParamPad(Controls::IWritableParamObject* xParam,
                                             Controls::IWritableParamObject* yParam,
                                             Controls::IWritableParamObject* zParam,
                                             System::ITimerProvider* timerProvider)
    : TParamPad(xParam, yParam, zParam, timerProvider)
{
    graphics.GetSizeChangedEvent().AddListener(sizeCommand);
}

CGUIInvisibleParamPad::~CGUIInvisibleParamPad()
{
    // The command belongs to this class and dies before the base's graphics, so it must leave
    // their event here.
    graphics.GetSizeChangedEvent().RemoveListener(sizeCommand);
}

void CGUIInvisibleParamPad::OnSizeChanged()
{
    const Core::C2DSize size = graphics.GetSize();
    behaviour.SetPixelRange(SParamGestureSettings::kX, size.width);
    behaviour.SetPixelRange(SParamGestureSettings::kY, size.height);
}

} // namespace Velmo::DataModel::GUIWidgets
