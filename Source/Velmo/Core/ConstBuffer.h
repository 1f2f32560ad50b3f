#pragma once

#include <cstdint>

namespace Velmo::Core
{
// Read-only bytes handed to a caller, who destroys the buffer.
class IConstBuffer
{
public:
    virtual const void* GetData() const = 0;
    // Byte count.
    virtual int64_t GetSize() const = 0;
    virtual ~IConstBuffer() = default;
};
} // namespace Velmo::Core
