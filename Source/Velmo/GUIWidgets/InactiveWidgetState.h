#pragma once

// Whether a widget is enabled, as a value a drawer can watch: 1 while enabled, 0 while
// disabled. Follows the widget's state value; lives no longer than its widget. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Value.h"

namespace Velmo::GUI
{
class ILightWidget;
}

namespace Velmo::DataModel::GUIWidgets
{

namespace InactiveWidget
{
enum EStateValue
{
    kInactive = 0,
    kActive = 1,
};
} // namespace InactiveWidget

class CInactiveWidgetState : public Core::TValue<InactiveWidget::EStateValue>
{
public:
    explicit CInactiveWidgetState(GUI::ILightWidget* widget);
    ~CInactiveWidgetState() override;
    CInactiveWidgetState(const CInactiveWidgetState&) = delete;
    CInactiveWidgetState& operator=(const CInactiveWidgetState&) = delete;

    void Update();

private:
    Core::TCommand<CInactiveWidgetState> updateCommand{this, &CInactiveWidgetState::Update};
    GUI::ILightWidget* widget;
};

} // namespace Velmo::DataModel::GUIWidgets
