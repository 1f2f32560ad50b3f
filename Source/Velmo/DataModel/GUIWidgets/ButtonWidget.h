#pragma once

// The buttons and switches, one template: a kind `Kind` (the param button, the momentary switch
// or the action button: the model controls it drives and what the gesture does with them), the
// one user control and pushed state every kind shares, and a drawer `Drawer`, made from the
// widget twice over (as the behaviour it shows and as the widget); an invisible variant has the
// empty drawer. A variant adds only what its drawing needs. UI thread only.

#include "Velmo/DataModel/GUIWidgets/ButtonKinds.h"
#include "Velmo/DataModel/GUIWidgets/ButtonUserControl.h"
#include "Velmo/DataModel/GUIWidgets/PushableWidgetState.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Kind, class Drawer>
class TButtonWidget : public GUI::CLightWidget, public Kind
{
public:
    // The kind's arguments: its param or its two actions (null ones are bound by the skin
    // later). One param converts to no widget unasked.
    template <class... Args>
    explicit(sizeof...(Args) == 1) TButtonWidget(Args... args)
        : Kind(args...),
          state(this),
          userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, *this),
          drawer(*this, *this)
    {
        SetAutoFocus(true);
        ConnectGraphics();
        Kind::Bind(*this, userControl, state);
    }
    ~TButtonWidget() override { DisconnectGraphics(); }

    CPushableWidgetState& GetWidgetState() { return state; }
    CButtonUserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

protected:
    CPushableWidgetState state;
    CButtonUserControl userControl;
    Drawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
