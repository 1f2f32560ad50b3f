#pragma once

#include "Velmo/Core/Disconnect.h"

namespace Velmo::DataModel
{

// A follower (link, connection, animation) that can also stop listening for a
// while: while paused, notifications of what it follows are ignored.
class IDisconnectAndPause : public virtual Core::IDisconnect
{
public:
    virtual void Pause(bool paused) = 0;
};

} // namespace Velmo::DataModel
