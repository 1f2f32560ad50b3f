/*
 * Puts the drop-down control in front of an invisible button whose left action opens the list.
 */
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamDropDownList.h"

namespace Velmo::DataModel::GUIWidgets
{

// The holder base comes first, so action already exists when its address goes to the button base.
CGUIInvisibleParamDropDownList::CGUIInvisibleParamDropDownList(Controls::IWritableParamObject* param,
                                                               System::ITimerProvider* timerProvider)
    : Detail::CDropDownActionHolder(param),
      CGUIInvisibleActionButton(&action, nullptr),
      dropDownControl(&GetUserControl(), &GetUserControl(), &action.GetParamControl(), timerProvider)
{
    action.SetWidget(this);
}

CGUIInvisibleParamDropDownList::~CGUIInvisibleParamDropDownList()
{
    dropDownControl.EndPendingWheel();
}

} // namespace Velmo::DataModel::GUIWidgets
