#include "Velmo/AppEngine/SkinModel/WorkerSkinModel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/MessageLoop.h"

namespace Velmo::AppEngine
{

struct CWorkerSkinModel::SParts
{
    // The loop goes last: the model's timers and commands live on it.
    System::CMessageLoop loop;
    CSkinModel model{&loop, &loop};

    ~SParts()
    {
        // No command of the model may run while it is destroyed.
        loop.Stop();
    }
};

namespace
{

// The outcome of one switch, shared by the waiting owner and the queued command, so that
// either may go first.
struct SSwitchState
{
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
};

class CSwitchCommand : public Core::ICommand
{
public:
    CSwitchCommand(CSkinModel& model, bool on, std::shared_ptr<SSwitchState> state)
        : model(model), on(on), state(std::move(state))
    {
    }
    void Execute() override
    {
        model.Enable(on);
        if (!state)
            return;
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ran = true;
        state->done.notify_all();
    }

private:
    CSkinModel& model;
    bool on;
    std::shared_ptr<SSwitchState> state;
};

} // namespace

CWorkerSkinModel::CWorkerSkinModel() : parts(std::make_unique<SParts>()) {}

bool CWorkerSkinModel::TakePlaceIn(CSkinMemoryBudget& budget)
{
    if (placeTaken != nullptr || !budget.TakeWorkerModel())
        return false;
    placeTaken = &budget;
    return true;
}

CWorkerSkinModel::~CWorkerSkinModel()
{
    if (placeTaken != nullptr)
        placeTaken->GiveBackWorkerModel();
    if (!parts->loop.IsInvokerThread())
        return; // SParts stops the loop, waits for its thread, then destroys the model
    // Destroyed by one of its own commands: the loop thread is still inside it. A helper
    // thread waits for the loop to end, then destroys the model and the loop.
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                 "worker skin model destroyed on its own thread: teardown handed to a helper");
    SParts* orphan = parts.release();
    orphan->loop.Stop(); // returns at once here; the loop ends after the current command
    try
    {
        std::thread([orphan] { delete orphan; }).detach();
    }
    catch (const std::system_error& error)
    {
        // Without a helper the parts cannot go safely: kept rather than destroyed under
        // the running loop.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "worker skin model: no teardown helper thread (%s); its parts are kept",
                                     error.what());
    }
}

bool CWorkerSkinModel::Start()
{
    return parts->loop.Start(-1.0f);
}

CSkinModel& CWorkerSkinModel::GetModel()
{
    return parts->model;
}

System::CMessageLoop& CWorkerSkinModel::GetMessageLoop()
{
    return parts->loop;
}

void CWorkerSkinModel::EnableAsync()
{
    parts->loop.InvokeAsync(new CSwitchCommand(parts->model, true, nullptr), 1);
}

void CWorkerSkinModel::Disconnect()
{
    DisconnectWithin(disconnectTimeoutMs);
}

bool CWorkerSkinModel::DisconnectWithin(int timeoutMs)
{
    if (parts->loop.IsInvokerThread() || !parts->loop.IsActive())
    {
        // No other thread runs the model's commands now.
        parts->model.Enable(false);
        return true;
    }
    auto state = std::make_shared<SSwitchState>();
    if (!parts->loop.InvokeAsync(new CSwitchCommand(parts->model, false, state), 1))
        return false;
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->ran; }))
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                 "worker skin model: switching off did not happen within %d ms (the worker thread "
                                 "is busy or waits on this thread); it stays queued",
                                 timeoutMs);
    return false;
}

} // namespace Velmo::AppEngine
