#pragma once

// The buttons and switches, one template: the gesture base `Base` (the param button, the
// momentary switch or the action button: its controls, pushed state and user control) and a
// drawer `Drawer`, made from the base and the widget; an invisible variant has the empty
// drawer. A variant adds only what its drawing needs. UI thread only.

#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

template <class Base, class Drawer>
class TButtonWidget : public Base
{
public:
    // The base's arguments: its param or its two actions (null ones are bound by the skin
    // later). One param converts to no widget unasked.
    template <class... Args>
    explicit(sizeof...(Args) == 1) TButtonWidget(Args... args) : Base(args...), drawer(static_cast<Base&>(*this), *this)
    {
        Base::InitButton();
    }
    ~TButtonWidget() override { this->DisconnectGraphics(); }

    Graphics::I2DGraphics* GetGraphics() override { return &drawer; }

protected:
    Drawer drawer;
};

} // namespace Velmo::DataModel::GUIWidgets
