#pragma once

namespace Velmo::Containers
{

// Forward iteration over elements seen as constant T: Begin(), then Get()
// and Next() while IsAtEnd() is false. Get() is only called when not at end.
// An iterator returned by a factory operation belongs to the caller.
template <typename T>
class IConstIterator
{
public:
    virtual bool IsAtEnd() const = 0;
    // Ends the iteration at once.
    virtual void Stop() = 0;
    // Starts over at the first element.
    virtual void Begin() = 0;
    virtual void Next() = 0;
    virtual const T* Get() const = 0;
    virtual ~IConstIterator() = default;
};

} // namespace Velmo::Containers
