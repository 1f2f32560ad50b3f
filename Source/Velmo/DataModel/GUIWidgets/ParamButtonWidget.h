#pragma once

// What the image and the invisible param button share: the param control, the pushed state and
// the button gesture. A variant (a TButtonWidget) adds its drawing, calls InitButton once its
// graphics exist and DisconnectGraphics when destroyed. UI thread only.

#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/ParamControlWidget.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CParamButtonWidget : public GUI::CLightWidget, public IParamControlWidget
{
public:
    void SetLoop(bool loop) { userControl.SetLoop(loop); }
    bool GetLoop() const { return userControl.GetLoop(); }
    Controls::CParamControl& GetParamControl() { return paramControl; }
    EKind GetParamWidgetKind() const override { return EKind::kButton; }
    Controls::CParamControl& GetParamControlAt(int) override { return GetParamControl(); }
    CPushableWidgetState& GetWidgetState() { return state; }
    CButtonUserControl& GetUserControl() { return userControl; }

    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

protected:
    explicit CParamButtonWidget(Controls::IWritableParamObject* param);
    void InitButton();

private:
    Controls::CParamControl paramControl;
    CPushableWidgetState state;
    CButtonUserControl userControl;
};

} // namespace Velmo::DataModel::GUIWidgets
