#include "Velmo/DataModel/TimerProxyLifetime.h"

namespace Velmo::DataModel
{

class CTimerProxyLifetime::CGuardedCommand : public Core::ICommand
{
public:
    explicit CGuardedCommand(std::shared_ptr<CState> state) : state(std::move(state)) {}

    void Execute() override
    {
        // An idle tick only reads the flag. The exchange orders the owner's work flags,
        // set before its request, before the tick's reads of them.
        if (state->onRequest.load(std::memory_order_relaxed) &&
            (!state->requested.load(std::memory_order_relaxed) ||
             !state->requested.exchange(false, std::memory_order_acq_rel)))
            return;
        // Only the local copy is used from here on: a tick may end in the
        // owner's destruction, which destroys this command.
        std::shared_ptr<CState> keep = state;
        std::lock_guard<std::recursive_mutex> guard(keep->mutex);
        if (keep->alive)
            keep->tick->Execute();
    }

private:
    std::shared_ptr<CState> state;
};

CTimerProxyLifetime::CTimerProxyLifetime(Core::ICommand* tick) : state(std::make_shared<CState>())
{
    state->tick.reset(tick);
}

CTimerProxyLifetime::~CTimerProxyLifetime()
{
    Withdraw();
}

Core::ICommand* CTimerProxyLifetime::CreateTimerCommand()
{
    return new CGuardedCommand(state);
}

void CTimerProxyLifetime::Withdraw()
{
    std::lock_guard<std::recursive_mutex> guard(state->mutex);
    state->alive = false;
}

} // namespace Velmo::DataModel
