#pragma once

// The skins' image push button: one picture per state, the left action on a left click or
// Return, the right action on a right click. Enabled exactly while its left action is.
// UI thread only.

#include "Velmo/DataModel/Controls/ActionControl.h"
#include "Velmo/DataModel/GUIWidgets/ActionButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableImageWidgetGraphics.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CGUIImageActionButton : public GUI::CLightWidget
{
public:
    // Both may be null; the skin binds them afterwards.
    CGUIImageActionButton(Objects::IAction* left, Objects::IAction* right);
    ~CGUIImageActionButton() override;

    // Enabled while the left action control is.
    void UpdateEnabled();

    Controls::CActionControl& GetLeftActionControl() { return left; }
    Controls::CActionControl& GetRightActionControl() { return right; }
    CPushableWidgetState& GetWidgetState() { return state; }
    CPushableImageWidgetGraphics& GetImageGraphics() { return graphics; }
    CActionButtonUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

private:
    Controls::CActionControl left;
    Controls::CActionControl right;
    CPushableWidgetState state;
    CPushableImageWidgetGraphics graphics;
    CActionButtonUserControl userControl;
    // A button switched off while held gets no release: its gesture ends here.
    void OnEnableChanged();

    Core::TCommand<CGUIImageActionButton> enableCommand{this, &CGUIImageActionButton::UpdateEnabled};
    Core::TCommand<CGUIImageActionButton> ownEnableCommand{this, &CGUIImageActionButton::OnEnableChanged};
};

} // namespace Velmo::DataModel::GUIWidgets
