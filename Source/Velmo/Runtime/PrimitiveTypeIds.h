#pragma once

#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::Runtime {

// Class ids of the primitive types the registry can create (as themselves, zeroed).
template <>
struct TClassId<char>
{
    static const char* Get() noexcept { return "{48317915-FFB3-43b3-BE98-21A9441D79C3}"; }
};

template <>
struct TClassId<float>
{
    static const char* Get() noexcept { return "{D7393EC0-18C1-4733-B0B0-26C5E5CBFBE9}"; }
};

template <>
struct TClassId<double>
{
    static const char* Get() noexcept { return "{78341601-E4A6-4c98-88F4-79B2619C9AE1}"; }
};

} // namespace Velmo::Runtime
