/*
 * Sizes an array of doubles once at construction, filling it from the caller's table when one is
 * given, and copies or assigns that whole array.
 */
#include "Velmo/Audio/DSP/ParamsValues.h"

namespace Velmo::Audio::DSP
{

CParamsValues::CParamsValues(int count, const double* initial)
{
    values.SetSize(count);
    if (initial)
        for (int i = 0; i < values.GetSize(); ++i)
            values[i] = initial[i];
}

CParamsValues::CParamsValues(const CParamsValues& source) : values(source.values) {}

CParamsValues& CParamsValues::operator=(const CParamsValues& source)
{
    values = source.values;
    return *this;
}

} // namespace Velmo::Audio::DSP
