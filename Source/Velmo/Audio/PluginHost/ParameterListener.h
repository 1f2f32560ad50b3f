#pragma once

// Watches one hosted plug-in parameter and replays its capture-begin, value-changed and
// capture-end events on the application's thread invoker. Hosted plug-ins raise these events
// on any thread; the listener only posts there, so no model object of the host is touched on
// the raising thread.
//
// Lifetime: the owner calls Disconnect on the invoker's thread and then hands the listener to
// DeleteThroughInvoker, so that the deletion runs after the work already posted for it; posted
// work that runs after Disconnect finds the listener inactive and does nothing. Not copyable.

#include <atomic>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::Audio::PluginHost
{

class CParameterListener
{
public:
    using Param = DataModel::ICaptureParam;

    // Registers the three listeners on `parameter` (may be null: then nothing is watched).
    CParameterListener(System::IThreadInvoker* invoker, Param* parameter);
    CParameterListener(const CParameterListener&) = delete;
    CParameterListener& operator=(const CParameterListener&) = delete;
    // Removes the listeners and forgets the parameter; later posted work does nothing.
    virtual void Disconnect();
    virtual ~CParameterListener();

    // While disabled, events are ignored (not posted).
    void SetEnabled(bool value) { enabled.store(value, std::memory_order_relaxed); }
    bool IsEnabled() const { return enabled.load(std::memory_order_relaxed); }
    Param* GetParameter() const { return parameter; }

    // Deletes `listener` after the work already posted for it (at once without an invoker).
    static void DeleteThroughInvoker(System::IThreadInvoker* invoker, CParameterListener* listener);

protected:
    // Run on the invoker's thread; the base does nothing.
    virtual void OnCaptureBegin() {}
    virtual void OnValueChanged() {}
    virtual void OnCaptureEnd() {}

private:
    // Event handlers, on the raising thread.
    void CaptureBeganEvent();
    void ValueChangedEvent();
    void CaptureEndedEvent();
    void Post(Core::ICommand& command);
    // Posted steps, on the invoker's thread.
    void RunCaptureBegin();
    void RunValueChanged();
    void RunCaptureEnd();

    System::IThreadInvoker* invoker;
    Param* parameter;
    std::atomic<bool> enabled{true};
    std::atomic<bool> active{true};
    Core::TCommand<CParameterListener> captureBeganEvent{this, &CParameterListener::CaptureBeganEvent};
    Core::TCommand<CParameterListener> valueChangedEvent{this, &CParameterListener::ValueChangedEvent};
    Core::TCommand<CParameterListener> captureEndedEvent{this, &CParameterListener::CaptureEndedEvent};
    Core::TCommand<CParameterListener> runCaptureBegin{this, &CParameterListener::RunCaptureBegin};
    Core::TCommand<CParameterListener> runValueChanged{this, &CParameterListener::RunValueChanged};
    Core::TCommand<CParameterListener> runCaptureEnd{this, &CParameterListener::RunCaptureEnd};
};

} // namespace Velmo::Audio::PluginHost
