#pragma once

#include <memory>
#include <mutex>

#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/DisconnectAndPause.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Core
{
class ICapture;
class IEventProvider;
} // namespace Velmo::Core

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::AppEngine
{

// Runs a model action each time an event fires, when an optional condition is neither 0 nor
// NaN. A run either happens at once on the firing thread, or (async) is posted to the thread
// invoker. A run that starts during a user gesture (the capture reports one in progress) is
// nested in it: BeginCapture before, EndCapture after. While paused, events are remembered
// as one pending run, replayed on resume.
//
// Threads: events may fire on one thread while posted runs execute on the invoker's thread
// and the owner pauses or disconnects on a third; the trigger's state and every run are
// serialized by one recursive lock, which is held while the action runs. A posted run holds
// a shared liveness record instead of the trigger: Disconnect and destruction clear it, so a
// run still queued never reaches a disconnected or destroyed trigger. The event source, the
// action, the condition and the capture are not owned. Not copyable.
class CActionTrigger : public virtual DataModel::IDisconnectAndPause, public virtual Core::ICommand
{
public:
    // Both may be null: without invoker every run is immediate; without capture no run is
    // nested in a gesture.
    CActionTrigger(System::IThreadInvoker* invoker, Core::ICapture* capture);
    CActionTrigger(const CActionTrigger&) = delete;
    CActionTrigger& operator=(const CActionTrigger&) = delete;
    // Does not leave the event source (the owner disconnects first); ends the captures
    // still open.
    ~CActionTrigger() override;

    // Leaves the current source, then listens to `provider` (null: to nothing).
    void SetEventSource(Core::IEventProvider* provider);
    // What a run executes (null: nothing).
    void SetAction(DataModel::Objects::IConstAction* action);
    void SetAsync(bool on);
    // Null: no condition.
    void SetCondition(DataModel::IConstCaptureParam* condition);

    // The event fired.
    void Execute() override;
    // One run of the action.
    void Run();
    void Pause(bool on) override;
    // Leaves the source, forgets the action, ends the captures still open and makes every
    // posted run a no-op.
    void Disconnect() override;

    int GetCaptureCount() const;
    bool IsPending() const;

private:
    struct SLiveness
    {
        std::recursive_mutex lock;
        CActionTrigger* trigger = nullptr;
        // Bumped by Disconnect: runs posted before it do nothing.
        unsigned generation = 0;
    };
    struct SPostState
    {
        bool began = false;
        bool accepted = false;
        bool settled = false;
    };
    class CPostedRun;

    void EndOneCapture();

    std::shared_ptr<SLiveness> liveness;
    Core::IEventProvider* source = nullptr;
    DataModel::Objects::IConstAction* action = nullptr;
    Core::ICommand* actionCommand = nullptr;
    bool paused = false;
    bool pending = false;
    bool async = false;
    System::IThreadInvoker* invoker;
    DataModel::IConstCaptureParam* condition = nullptr;
    Core::ICapture* capture;
    int captureCount = 0;
};

} // namespace Velmo::AppEngine
