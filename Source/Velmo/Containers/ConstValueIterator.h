#pragma once

namespace Velmo::Containers
{

// Forward iteration over values of type T: Begin(), then GetValue() and
// Next() while IsAtEnd() is false. GetValue() is only called when not at end.
// An iterator returned by a factory operation belongs to the caller.
template <typename T>
class IConstValueIterator
{
public:
    virtual bool IsAtEnd() const = 0;
    // Ends the iteration at once.
    virtual void Stop() = 0;
    // Starts over at the first element.
    virtual void Begin() = 0;
    virtual void Next() = 0;
    virtual T GetValue() const = 0;
    virtual ~IConstValueIterator() = default;
};

} // namespace Velmo::Containers
