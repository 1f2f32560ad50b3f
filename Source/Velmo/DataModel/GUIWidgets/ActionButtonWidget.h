#pragma once

// What the image and the invisible action button share: the left and right action controls,
// the pushed state and the button gesture; enabled exactly while the left action is. A variant
// (a TButtonWidget) adds its drawing, calls InitButton once its graphics exist and
// DisconnectGraphics when destroyed. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/GUIWidgets/ActionButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CActionButtonWidget : public GUI::CLightWidget
{
public:
    ~CActionButtonWidget() override;

    // Enabled while the left action control is.
    void UpdateEnabled();

    Controls::CActionControl& GetLeftActionControl() { return left; }
    Controls::CActionControl& GetRightActionControl() { return right; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CActionButtonUserControl& GetUserControl() { return userControl; }

    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

protected:
    // Both may be null; the skin binds them afterwards.
    CActionButtonWidget(Objects::IAction* left, Objects::IAction* right);
    void InitButton();

private:
    Controls::CActionControl left;
    Controls::CActionControl right;
    CPushableWidgetState state;
    CActionButtonUserControl userControl;
    Core::TCommand<CActionButtonWidget> enableCommand{this, &CActionButtonWidget::UpdateEnabled};
};

} // namespace Velmo::DataModel::GUIWidgets
