#pragma once

#include <memory>

#include "Velmo/Core/Disconnect.h"

namespace Velmo::System
{
class CMessageLoop;
}

namespace Velmo::AppEngine
{

class CSkinModel;
class CSkinMemoryBudget;

// A skin model that runs on a message-loop thread of its own. Other threads reach its
// objects only through thread-safe proxies; the model is switched on and off on its thread.
//
// Thread rules: construction, Start, EnableAsync, Disconnect and destruction belong to the
// owner's thread. Disconnect never waits forever: when the worker thread does not get to
// the switch within the time-out (it may itself wait on the caller), it logs and returns.
// The destructor stops the loop thread before the model goes; run on the loop thread
// itself, it leaves the teardown to a helper thread, so the model is never destroyed
// under a running loop. Not copyable.
class CWorkerSkinModel : public virtual Core::IDisconnect
{
public:
    static constexpr int DefaultDisconnectTimeoutMs = 5000;

    CWorkerSkinModel();
    CWorkerSkinModel(const CWorkerSkinModel&) = delete;
    CWorkerSkinModel& operator=(const CWorkerSkinModel&) = delete;
    ~CWorkerSkinModel() override;

    // Starts the loop thread (the thread's default priority); returns once it runs, or
    // false at once when the thread could not be made.
    bool Start();
    // Switches the model off on the worker thread and waits for it (at most the time-out).
    void Disconnect() override;
    // As Disconnect; false when the switch did not happen within `timeoutMs`.
    bool DisconnectWithin(int timeoutMs);
    // Queues the switch-on; returns at once.
    void EnableAsync();

    CSkinModel& GetModel();
    System::CMessageLoop& GetMessageLoop();
    // Takes a place among the worker models the skin of `budget` keeps at once, given back
    // when this worker goes (`budget` must outlive it); false at the limit. Once only.
    bool TakePlaceIn(CSkinMemoryBudget& budget);

private:
    struct SParts;
    std::unique_ptr<SParts> parts;
    CSkinMemoryBudget* placeTaken = nullptr;
    int disconnectTimeoutMs = DefaultDisconnectTimeoutMs;
};

} // namespace Velmo::AppEngine
