#include "Velmo/AppEngine/ModelFactory/ActionTrigger.h"

#include <cmath>

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::AppEngine
{

// A run posted to the invoker. It reaches the trigger only through the liveness record and
// only when the trigger was not disconnected since it was posted. A run that the invoker
// drops unrun ends the capture its event began. All of it under the liveness lock.
class CActionTrigger::CPostedRun : public Core::ICommand
{
public:
    // `state`: whether the event began a capture and whether the invoker took the run.
    CPostedRun(std::shared_ptr<SLiveness> liveness, std::shared_ptr<SPostState> state)
        : liveness(std::move(liveness)), state(std::move(state)), generation(this->liveness->generation)
    {
    }
    ~CPostedRun() override
    {
        std::lock_guard<std::recursive_mutex> guard(liveness->lock);
        if (ran || !state->began || !state->accepted)
            return;
        state->settled = true;
        if (CActionTrigger* trigger = Reachable())
            trigger->EndOneCapture();
    }

    void Execute() override
    {
        std::lock_guard<std::recursive_mutex> guard(liveness->lock);
        ran = true;
        if (CActionTrigger* trigger = Reachable())
            trigger->Run();
    }

private:
    CActionTrigger* Reachable() const
    {
        return liveness->generation == generation ? liveness->trigger : nullptr;
    }

    std::shared_ptr<SLiveness> liveness;
    std::shared_ptr<SPostState> state;
    const unsigned generation;
    bool ran = false;
};

CActionTrigger::CActionTrigger(System::IThreadInvoker* invoker, Core::ICapture* capture)
    : liveness(std::make_shared<SLiveness>()), invoker(invoker), capture(capture)
{
    liveness->trigger = this;
}

CActionTrigger::~CActionTrigger()
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    liveness->trigger = nullptr;
    // A gesture must not stay held by a trigger that is gone.
    while (capture != nullptr && captureCount > 0)
    {
        --captureCount;
        capture->EndCapture();
    }
    action = nullptr;
    actionCommand = nullptr;
    condition = nullptr;
    invoker = nullptr;
}

void CActionTrigger::SetEventSource(Core::IEventProvider* provider)
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    if (source != nullptr)
    {
        source->RemoveListener(static_cast<Core::ICommand&>(*this));
        source = nullptr;
    }
    if (provider != nullptr)
    {
        source = provider;
        source->AddListener(static_cast<Core::ICommand&>(*this));
    }
}

void CActionTrigger::SetAction(DataModel::Objects::IConstAction* newAction)
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    action = newAction;
    actionCommand = dynamic_cast<Core::ICommand*>(newAction);
}

void CActionTrigger::SetAsync(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    async = on;
}

void CActionTrigger::SetCondition(DataModel::IConstCaptureParam* newCondition)
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    condition = newCondition;
}

int CActionTrigger::GetCaptureCount() const
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    return captureCount;
}

bool CActionTrigger::IsPending() const
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    return pending;
}

void CActionTrigger::EndOneCapture()
{
    if (capture != nullptr && captureCount > 0)
    {
        --captureCount;
        capture->EndCapture();
    }
}

void CActionTrigger::Execute()
{
    const std::shared_ptr<SLiveness> keep = liveness;
    std::unique_lock<std::recursive_mutex> guard(keep->lock);
    if (paused)
    {
        pending = true;
        return;
    }
    if (condition != nullptr)
    {
        const double value = condition->GetValue();
        if (value == 0.0 || std::isnan(value))
            return;
    }
    bool began = false;
    if (capture != nullptr && capture->IsCapturing())
    {
        ++captureCount;
        began = true;
        capture->BeginCapture();
    }
    if (!async || invoker == nullptr)
    {
        Run();
        return;
    }
    // The invoker owns the posted run, run, dropped or refused. Taken as accepted until the
    // invoker says otherwise, so that a run destroyed unrun ends its capture exactly once,
    // whether the invoker destroys it now, later or never.
    auto state = std::make_shared<SPostState>();
    state->began = began;
    state->accepted = true;
    auto* run = new CPostedRun(keep, state);
    System::IThreadInvoker* target = invoker;
    const unsigned generation = keep->generation;
    // Not held while posting: an invoker may destroy dropped runs under its own lock, and
    // they take this one.
    guard.unlock();
    if (target->InvokeAsync(run, 1))
        return;
    guard.lock();
    state->accepted = false;
    if (began && !state->settled && keep->trigger == this && keep->generation == generation)
        EndOneCapture();
}

void CActionTrigger::Run()
{
    const std::shared_ptr<SLiveness> keep = liveness;
    std::lock_guard<std::recursive_mutex> guard(keep->lock);
    if (paused)
    {
        // Replayed on resume; the gesture this run was nested in ends now, and the replay
        // nests itself again if a gesture is still in progress.
        pending = true;
        EndOneCapture();
        return;
    }
    if (actionCommand != nullptr)
        actionCommand->Execute();
    // The action may have disconnected or destroyed this trigger.
    if (keep->trigger != this)
        return;
    EndOneCapture();
}

void CActionTrigger::Pause(bool on)
{
    const std::shared_ptr<SLiveness> keep = liveness;
    std::unique_lock<std::recursive_mutex> guard(keep->lock);
    if (on == paused)
        return;
    paused = on;
    if (on || !pending)
        return;
    pending = false;
    guard.unlock();
    // As if the event had just fired; Execute looks at the state again.
    Execute();
}

void CActionTrigger::Disconnect()
{
    std::lock_guard<std::recursive_mutex> guard(liveness->lock);
    if (source != nullptr)
    {
        source->RemoveListener(static_cast<Core::ICommand&>(*this));
        source = nullptr;
    }
    action = nullptr;
    actionCommand = nullptr;
    ++liveness->generation;
    while (capture != nullptr && captureCount > 0)
    {
        --captureCount;
        capture->EndCapture();
    }
}

} // namespace Velmo::AppEngine
