#pragma once

// The fuzz targets' assertion: a broken invariant aborts, which libFuzzer reports as a crash
// with the input that caused it. Header-only, without the test framework.

#include <cstdlib>

namespace Velmo::Tests
{

inline void FuzzCheck(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace Velmo::Tests
