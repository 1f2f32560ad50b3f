#pragma once

// The drop-down list over an area that draws nothing: the same menu, wheel, keys and reset as
// the image drop-down list. UI thread only.

#include "Velmo/DataModel/GUIWidgets/GUIImageParamDropDownList.h"
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleActionButton.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleParamDropDownList : private Detail::CDropDownActionHolder, public CGUIInvisibleActionButton
{
public:
    CGUIInvisibleParamDropDownList(Controls::IWritableParamObject* param, System::ITimerProvider* timerProvider);
    ~CGUIInvisibleParamDropDownList() override;

    CDropDownListButtonAction& GetAction() { return action; }
    Controls::CParamControl& GetParamControl() { return action.GetParamControl(); }
    CSkinParamDropDownUserControl& GetDropDownControl() { return dropDownControl; }

    GUI::IMouseTarget* GetMouseTarget() override { return &dropDownControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &dropDownControl; }

private:
    CSkinParamDropDownUserControl dropDownControl;
};

} // namespace Velmo::DataModel::GUIWidgets
