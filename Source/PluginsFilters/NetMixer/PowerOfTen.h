#pragma once

// 10^x of the last exponent asked, computed only when the exponent changes: a decay per block
// of a steady block size asks the same one block after block. Copyable value.

#include <cmath>

namespace Velmo::Audio::IO::TCPIO
{

struct SPowerOfTen
{
    double Get(double x)
    {
        if (x != exponent)
        {
            exponent = x;
            value = std::pow(10.0, x);
        }
        return value;
    }
    double exponent = std::nan("");
    double value = 0.0;
};

} // namespace Velmo::Audio::IO::TCPIO
