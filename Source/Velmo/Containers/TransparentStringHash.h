#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace Velmo::Containers
{

// Hash of a string-keyed unordered container that also takes a C string or a string_view
// (with std::equal_to<>), so that a lookup makes no string of its key.
struct STransparentStringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

} // namespace Velmo::Containers
