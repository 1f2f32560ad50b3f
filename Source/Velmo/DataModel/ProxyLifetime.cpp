/*
 * Wraps each posted command in a guard that tests, under a mutex shared with Withdraw, whether its
 * target may still be run.
 */
#include "Velmo/DataModel/ProxyLifetime.h"

namespace Velmo::DataModel
{

class CProxyLifetime::CGuardedCommand : public Core::ICommand
{
public:
    CGuardedCommand(std::shared_ptr<CState> state, Core::ICommand& target) : state(std::move(state)), target(target) {}

    void Execute() override
    {
        std::lock_guard<std::recursive_mutex> guard(state->mutex);
        if (state->alive)
            target.Execute();
    }

private:
    // Shared, so the mutex and the flag stay valid for a command still queued after the proxy is
    // gone; the target has no such protection, hence the test before its use.
    std::shared_ptr<CState> state;
    Core::ICommand& target;
};

CProxyLifetime::CProxyLifetime() : state(std::make_shared<CState>()) {}

CProxyLifetime::~CProxyLifetime()
{
    Withdraw();
}

bool CProxyLifetime::Post(System::IThreadInvoker& invoker, Core::ICommand& command)
{
    // Ownership 1: a refused command is destroyed by the invoker too.
    return invoker.InvokeAsync(new CGuardedCommand(state, command), 1);
}

void CProxyLifetime::Withdraw()
{
    std::lock_guard<std::recursive_mutex> guard(state->mutex);
    state->alive = false;
}

} // namespace Velmo::DataModel
