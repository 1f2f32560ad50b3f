#pragma once

#include "Velmo/Core/Enable.h"
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/System/MessageLoop.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"
#include "Velmo/System/TimerWithThreadSynchronization.h"

#include <atomic>

namespace Velmo::System
{

// A timer provider with a thread of its own whose ticks run on the target
// invoker's thread; switched on and off as a whole. Timers may be added while
// off and start ticking when it is switched on.
//
// Thread rules: AddTimer and RemoveTimer on the target's thread; Enable from
// any thread (switching off waits for the timer thread to end); the
// enable-changed event may be listened to from any thread. Not copyable.
class CThreadedTimer : public virtual ITimerProvider, public virtual Core::IEnable
{
public:
    CThreadedTimer(IThreadInvoker* target, bool enabled);
    CThreadedTimer(const CThreadedTimer&) = delete;
    CThreadedTimer& operator=(const CThreadedTimer&) = delete;
    ~CThreadedTimer() override;

    void AddTimer(int periodMs, Core::ICommand* command) override;
    void RemoveTimer(Core::ICommand* command, bool destroy) override;

    bool IsEnabled() const override { return enabled.load(); }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChanged; }
    void Enable(bool on) override;

private:
    CMessageLoop loop;
    CTimerWithThreadSynchronization synchronizer;
    std::atomic<bool> enabled;
    CMTEventProvider enableChanged;
};

} // namespace Velmo::System
