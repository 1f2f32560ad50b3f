#pragma once

namespace Velmo::Containers
{

// Write face of a container's element count (the read face is IConstCount).
class ICount
{
public:
    virtual void SetCount(int count) = 0;
    virtual ~ICount() = default;
};

} // namespace Velmo::Containers
