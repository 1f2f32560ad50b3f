#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/System/Thread.h"

namespace Velmo::System
{

// A thread that runs one command once per start. The command is held with an
// ownership flag (1 = destroyed with this object, started or not). The owner
// waits for the thread to end before destroying this object.
class CCommandThread : public CThread
{
public:
    // `command` must not be null.
    CCommandThread(Core::ICommand* command, int ownership, bool start);
    ~CCommandThread() override;

private:
    static bool RunCommand(void* user);

    Core::TOwnership<Core::ICommand> command;
};

} // namespace Velmo::System
