#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velmo::System
{

// Hash of a pointer for maps keyed by object address: 64-bit FNV-1a over the
// eight bytes of the pointer value.
struct CPointerHash
{
    std::size_t operator()(const void* pointer) const noexcept
    {
        unsigned char bytes[sizeof(pointer)];
        std::memcpy(bytes, &pointer, sizeof(pointer));
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (unsigned char byte : bytes)
        {
            hash ^= byte;
            hash *= 0x100000001b3ull;
        }
        return static_cast<std::size_t>(hash);
    }
};

} // namespace Velmo::System
