/*
 * Passes each parameter event through Post, which queues one of the listener's own command
 * members; a Run step then calls the matching virtual handler. The enabled flag is tested only
 * when an event is posted. The active flag is tested again when the work runs, so work queued
 * before Disconnect does nothing afterwards.
 */
#include "Velmo/Audio/PluginHost/ParameterListener.h"

#include <memory>

#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// Owns a listener; the invoker deletes it after running it, after the work posted before.
class CDeleteListener : public Core::ICommand
{
public:
    explicit CDeleteListener(CParameterListener* listener) : listener(listener) {}
    void Execute() override {}

private:
    std::unique_ptr<CParameterListener> listener;
};

} // namespace

CParameterListener::CParameterListener(System::IThreadInvoker* invoker, Param* parameter)
    : invoker(invoker), parameter(parameter)
{
    if (!parameter)
        return;
    parameter->GetCaptureBeginEvent().AddListener(captureBeganEvent);
    parameter->GetValueChangedEvent().AddListener(valueChangedEvent);
    parameter->GetCaptureEndEvent().AddListener(captureEndedEvent);
}

CParameterListener::~CParameterListener()
{
    CParameterListener::Disconnect();
}

void CParameterListener::Disconnect()
{
    // Cleared before the listeners are removed, so an event raised in the meantime is no longer
    // posted.
    active.store(false, std::memory_order_release);
    if (!parameter)
        return;
    parameter->GetCaptureBeginEvent().RemoveListener(captureBeganEvent);
    parameter->GetValueChangedEvent().RemoveListener(valueChangedEvent);
    parameter->GetCaptureEndEvent().RemoveListener(captureEndedEvent);
    parameter = nullptr;
}

void CParameterListener::DeleteThroughInvoker(System::IThreadInvoker* invoker, CParameterListener* listener)
{
    if (!listener)
        return;
    // Disconnect is virtual and runs here while the derived object is still whole; the destructor
    // reaches only the base version.
    listener->Disconnect();
    if (invoker)
        invoker->InvokeAsync(new CDeleteListener(listener), 1);
    else
        delete listener;
}

// The command is a member of this listener, so the listener must outlive queued work. Without an
// invoker it runs at once on the raising thread.
void CParameterListener::Post(Core::ICommand& command)
{
    if (!enabled.load(std::memory_order_relaxed) || !active.load(std::memory_order_acquire))
        return;
    if (invoker)
        invoker->InvokeAsync(&command, 0);
    else
        command.Execute();
}

void CParameterListener::CaptureBeganEvent() { Post(runCaptureBegin); }
void CParameterListener::ValueChangedEvent() { Post(runValueChanged); }
void CParameterListener::CaptureEndedEvent() { Post(runCaptureEnd); }

void CParameterListener::RunCaptureBegin()
{
    if (active.load(std::memory_order_acquire))
        OnCaptureBegin();
}

void CParameterListener::RunValueChanged()
{
    if (active.load(std::memory_order_acquire))
        OnValueChanged();
}

void CParameterListener::RunCaptureEnd()
{
    if (active.load(std::memory_order_acquire))
        OnCaptureEnd();
}

} // namespace Velmo::Audio::PluginHost
