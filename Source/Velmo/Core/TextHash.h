#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Velmo::Runtime {

// 64-bit FNV-1a over the bytes of a NUL-terminated text (the NUL excluded). The framework's
// text-keyed hash maps use it, with byte-for-byte key comparison, so keys are case-sensitive.
inline std::uint64_t Fnv1a64(const char* text) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    {
        hash ^= *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Hash and equality functors for maps keyed by `const char*` texts.
struct CTextHash
{
    std::size_t operator()(const char* text) const noexcept { return static_cast<std::size_t>(Fnv1a64(text)); }
};

struct CTextEqual
{
    bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) == 0; }
};

} // namespace Velmo::Runtime
