#pragma once

namespace Velmo::Core
{

// Binds the implementer (a control, a viewer, an animation) to an object of type T.
template <class T>
class TIConnect
{
public:
    virtual void Connect(T& object) = 0;
    virtual ~TIConnect() = default;
};

} // namespace Velmo::Core
