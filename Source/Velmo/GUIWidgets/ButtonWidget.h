#pragma once

// The buttons and switches, one template: a kind `Kind` (the param button, the momentary switch
// or the action button: the model controls it drives), the kind's user control (its mouse and
// keys, Kind::UserControl), the pushed state, and a drawer `Drawer`, made from the widget twice
// over (as the behaviour it shows and as the widget); an invisible variant has the empty
// drawer. A variant adds only what its drawing needs. UI thread only.

#include "Velmo/GUIWidgets/ButtonKinds.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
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
          userControl(CLightWidget::GetMouseTarget(), CLightWidget::GetKeyboardTarget(), this, state,
                      Kind::UserControlModels()),
          drawer(*this, *this)
    {
        SetAutoFocus(true);
        ConnectGraphics();
        Kind::Bind(*this, userControl);
    }
    ~TButtonWidget() override { DisconnectGraphics(); }

    CPushableWidgetState& GetWidgetState() { return state; }
    typename Kind::UserControl& GetUserControl() { return userControl; }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }
    GUI::IMouseTarget* GetMouseTarget() override { return &userControl; }
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return &userControl; }

protected:
    CPushableWidgetState state;
    typename Kind::UserControl userControl;
    Drawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
