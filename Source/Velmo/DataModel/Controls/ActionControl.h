#pragma once

// Binds a widget to an action model object: the widget frames its gesture with BeginCapture
// and EndCapture and runs the action through Execute, which does nothing while the action is
// disabled or unbound. The control is enabled exactly while its action is. The action is
// borrowed. UI thread only.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::DataModel::Controls
{

class CActionControl : public Core::CCapture, public virtual Core::IConstEnable
{
public:
    explicit CActionControl(Objects::IAction* action = nullptr);
    ~CActionControl() override;
    CActionControl(const CActionControl&) = delete;
    CActionControl& operator=(const CActionControl&) = delete;

    void SetAction(Objects::IAction* action);
    Objects::IAction* GetAction() const { return action; }
    // Runs the bound action when it is enabled.
    void Execute();

    // Without an action the control counts as enabled, so a button without one still
    // shows its pushes.
    bool IsEnabled() const override { return !action || action->IsEnabled(); }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }

private:
    void OnActionEnableChanged() { enableChangedEvent.Notify(); }

    Objects::IAction* action = nullptr;
    Core::CEventProvider enableChangedEvent;
    Core::TCommand<CActionControl> enableCommand{this, &CActionControl::OnActionEnableChanged};
};

} // namespace Velmo::DataModel::Controls
