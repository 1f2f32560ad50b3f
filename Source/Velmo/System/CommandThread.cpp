#include "Velmo/System/CommandThread.h"

#include <cassert>

namespace Velmo::System
{

CCommandThread::CCommandThread(Core::ICommand* command, int ownership, bool start)
    // The base must not start the thread: the command is not stored yet.
    : CThread(&CCommandThread::RunCommand, this, false), command(command, ownership)
{
    assert(command);
    if (start)
        Start(-1.0f);
}

// The command holder goes first (member before base), as the thread must have
// finished with it by now.
CCommandThread::~CCommandThread() = default;

bool CCommandThread::RunCommand(void* user)
{
    auto* self = static_cast<CCommandThread*>(user);
    if (self->command.object)
        self->command.object->Execute();
    return false;
}

} // namespace Velmo::System
