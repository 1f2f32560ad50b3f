#pragma once

namespace Velmo::Graphics
{

// A drawable graphic object (icons of actions, skin images). Destroyed through
// this interface by whoever owns it.
class I2DGraphics
{
public:
    virtual ~I2DGraphics() = default;
};

} // namespace Velmo::Graphics
