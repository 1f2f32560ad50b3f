/*
 * Severs a connection through an interface, whatever the implementer's concrete type.
 */
#pragma once

namespace Velmo::Core
{

class IDisconnect
{
public:
    virtual void Disconnect() = 0;
    virtual ~IDisconnect() = default;
};

} // namespace Velmo::Core
