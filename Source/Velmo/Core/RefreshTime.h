/*
 * Interface for reading and changing a refresh time in whole milliseconds.
 */
#pragma once

namespace Velmo::Core
{

class IRefreshTime
{
public:
    virtual void SetRefreshTime(int milliseconds) = 0;
    virtual int GetRefreshTime() const = 0;
    virtual ~IRefreshTime() = default;
};

} // namespace Velmo::Core
