#pragma once

#include "Velmo/System/MessageLoop.h"

namespace Velmo::System
{

// A message loop that runs from construction (at the default priority) to
// destruction; the model thread shared by plug-in instances.
class CMessageLoopThread : public CMessageLoop
{
public:
    CMessageLoopThread() { Start(-1.0f); }
    // Stops the loop before the object starts to come apart under it.
    ~CMessageLoopThread() override { Stop(); }
};

} // namespace Velmo::System
