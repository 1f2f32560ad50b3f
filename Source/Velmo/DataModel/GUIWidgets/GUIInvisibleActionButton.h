/*
 * Routes mouse and keyboard input to one user control, so both kinds of press meet in the same
 * object. An empty drawer serves as the graphics, which means callers still get a valid pointer
 * although nothing is painted. Two commands call back into the widget, one to update the enabled
 * state and one to handle its change.
 */
#pragma once

// An input area that behaves like the image action button and draws nothing; enabled while
// its left action is. UI thread only.

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/GUIWidgets/ActionButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIInvisibleActionButton : public GUI::CLightWidget
{
public:
    CGUIInvisibleActionButton(Objects::IAction* left, Objects::IAction* right);
    ~CGUIInvisibleActionButton() override;

    void UpdateEnabled();
    Controls::CActionControl& GetLeftActionControl() { return left; }
    Controls::CActionControl& GetRightActionControl() { return right; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CActionButtonUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    void OnEnableChanged();

    // Members are destroyed from the bottom up, so the commands and userControl go while state and
    // both action controls still exist.
    Controls::CActionControl left;
    Controls::CActionControl right;
    CPushableWidgetState state;
    Graphics::C2DEmptyGraphics graphics{true, true};
    CActionButtonUserControl userControl;
    Core::TCommand<CGUIInvisibleActionButton> enableCommand{this, &CGUIInvisibleActionButton::UpdateEnabled};
    Core::TCommand<CGUIInvisibleActionButton> ownEnableCommand{this, &CGUIInvisibleActionButton::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
