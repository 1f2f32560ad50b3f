/*
 * Executes commands on the caller's thread under the lock; an owned command (ownership 1) is
 * deleted only after this call's unlock.
 */
#include "Velmo/System/MutexThreadInvoker.h"

namespace Velmo::System
{

bool CMutexThreadInvoker::InvokeAndWait(Core::ICommand* command, int ownership)
{
    if (!command)
        return false;
    lock.Lock();
    command->Execute();
    lock.Unlock();
    if (ownership == 1)
        delete command;
    return true;
}

bool CMutexThreadInvoker::InvokeAsync(Core::ICommand* command, int ownership)
{
    return InvokeAndWait(command, ownership);
}

} // namespace Velmo::System
