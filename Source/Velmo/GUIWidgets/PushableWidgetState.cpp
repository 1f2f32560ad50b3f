/*
 * Reduces the watched widget's condition and the pushed flag to one observable value. The widget's
 * state event and SetPushed both lead to Update, which works the value out afresh each time.
 */
#include "Velmo/GUIWidgets/PushableWidgetState.h"

#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

CPushableWidgetState::CPushableWidgetState(GUI::ILightWidget* widget)
    : Core::TValue<PushableWidget::EStateValue>(PushableWidget::kNormal), widget(widget)
{
    if (widget)
        widget->GetState().GetValueChangedEvent().AddListener(updateCommand);
    Update();
}

CPushableWidgetState::~CPushableWidgetState()
{
    if (widget)
        widget->GetState().GetValueChangedEvent().RemoveListener(updateCommand);
}

void CPushableWidgetState::Update()
{
    PushableWidget::EStateValue state = PushableWidget::kNormal;
    // Without a widget there is no enabled, mouse or focus state to ask, so the flag alone
    // decides.
    if (!widget)
        state = pushed ? PushableWidget::kPushed : PushableWidget::kNormal;
    else if (!widget->IsEnabled())
        state = PushableWidget::kDisabled;
    else if (pushed)
        state = PushableWidget::kPushed;
    else if (widget->IsMouseInside())
        state = PushableWidget::kMouseOver;
    else if (widget->HasFocus())
        state = PushableWidget::kFocused;
    SetValue(state);
}

void CPushableWidgetState::SetPushed(bool newPushed)
{
    if (newPushed == pushed)
        return;
    pushed = newPushed;
    // The value is refreshed before the event, so its listeners read the new look. On a disabled
    // widget the look stays kDisabled, but the event is still raised.
    Update();
    pushedChangedEvent.Notify();
}

} // namespace Velmo::DataModel::GUIWidgets
