#pragma once

// The mouse and keys of a momentary switch: the param sits at its first position and goes to
// its last exactly while the left button, Return, an arrow or a page key holds the switch;
// leaving while held releases it, coming back before the release holds it again. The hold
// is one capture. UI thread only.

#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/GUIWidgets/ButtonBehavior.h"
#include "Velmo/GUI/DelegatingTargets.h"

namespace Velmo::GUI
{
class ILightWidget;
}
namespace Velmo::DataModel::Controls
{
class CParamControl;
}

namespace Velmo::DataModel::GUIWidgets
{
class CPushableWidgetState;

class CToggleSwitchUserControl : public GUI::CMouseTarget,
                                 public GUI::CKeyboardTarget,
                                 public Core::CEnable,
                                 private CButtonBehavior::IKind
{
public:
    CToggleSwitchUserControl(GUI::IMouseTarget* nextMouse, GUI::IKeyboardTarget* nextKeys, GUI::ILightWidget* widget,
                             Controls::CParamControl* control, CPushableWidgetState* state);
    ~CToggleSwitchUserControl() override;

    CButtonBehavior& GetBehavior() { return behavior; }
    const CButtonBehavior& GetBehavior() const { return behavior; }
    void SetOn(bool on);
    bool IsOn() const { return on; }

    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;

    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;

private:
    bool IsHeld() const override { return on; }
    void OnHold(int button, bool fresh) override;
    void OnLetGo(int button, bool commit) override;
    // Being disabled lets go but remembers a hold that left the switch.
    bool ForgetsPressWhenDisabled() const override { return false; }

    bool on = false;
    Controls::CParamControl* control;
    CPushableWidgetState* state;
    CButtonBehavior behavior;
};

} // namespace Velmo::DataModel::GUIWidgets
