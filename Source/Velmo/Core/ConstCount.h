#pragma once

namespace Velmo::Containers
{

// Number of elements of a container handed out through an interface.
class IConstCount
{
public:
    virtual int GetCount() const = 0;
    virtual ~IConstCount() = default;
};

} // namespace Velmo::Containers
