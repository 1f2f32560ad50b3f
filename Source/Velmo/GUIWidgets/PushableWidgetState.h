#pragma once

// The look of a clickable widget: disabled, normal, focused, under the mouse or pushed,
// computed from the watched widget and a pushed flag that the widget's controls set while a
// button or key is held. UI thread only; lives as long as its widget.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Value.h"

namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

namespace PushableWidget
{
enum EStateValue
{
    kDisabled = 0,
    kNormal = 1,
    kFocused = 2,
    kMouseOver = 3,
    kPushed = 4,
};
constexpr int kStateCount = 5;
} // namespace PushableWidget

class CPushableWidgetState : public Core::TValue<PushableWidget::EStateValue>
{
public:
    explicit CPushableWidgetState(GUI::ILightWidget* widget);
    ~CPushableWidgetState() override;
    CPushableWidgetState(const CPushableWidgetState&) = delete;
    CPushableWidgetState& operator=(const CPushableWidgetState&) = delete;

    // Disabled wins, then pushed, then mouse over, then focus.
    void Update();
    bool IsPushed() const { return pushed; }
    // Changes the look only: no action runs and no capture begins.
    void SetPushed(bool pushed);
    Core::IEventProvider& GetPushedChangedEvent() { return pushedChangedEvent; }

private:
    Core::TCommand<CPushableWidgetState> updateCommand{this, &CPushableWidgetState::Update};
    GUI::ILightWidget* widget;
    bool pushed = false;
    Core::CEventProvider pushedChangedEvent;
};

} // namespace Velmo::DataModel::GUIWidgets
