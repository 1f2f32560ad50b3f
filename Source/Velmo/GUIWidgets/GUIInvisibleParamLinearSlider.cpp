/*
 * Keeps the drag range equal to the widget's current length by listening to its size-changed event
 * from construction to destruction.
 */
#include "Velmo/GUIWidgets/GUIInvisibleParamLinearSlider.h"

namespace Velmo::DataModel::GUIWidgets
{

CGUIInvisibleParamLinearSlider::CGUIInvisibleParamLinearSlider(Controls::IWritableParamObject* param,
                                                               System::ITimerProvider* timerProvider)
    : TParamKnobWidget(param, timerProvider)
{
    GetSizeChangedEvent().AddListener(dragRangeCommand);
}

CGUIInvisibleParamLinearSlider::~CGUIInvisibleParamLinearSlider()
{
    // The command is a member of this class and is gone before the base is destroyed, so it is
    // unhooked here.
    GetSizeChangedEvent().RemoveListener(dragRangeCommand);
}

void CGUIInvisibleParamLinearSlider::UpdateDragRange()
{
    const Core::C2DSize size = drawer.GetSize();
    SetPixelRange(IsHorizontal() ? size.width : size.height);
}

} // namespace Velmo::DataModel::GUIWidgets
