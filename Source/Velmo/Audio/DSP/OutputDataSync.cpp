#include "Velmo/Audio/DSP/OutputDataSync.h"

#include <climits>
#include <cmath>

namespace Velmo::Audio::DSP
{

namespace
{
// The refresh rate comes from user settings: a period that does not fit (tiny, negative or
// NaN rates) is clamped instead of converted out of range.
int PeriodOf(double samplesPerRefresh)
{
    if (!(samplesPerRefresh > 0.0))
        return 0;
    if (samplesPerRefresh >= double(INT_MAX))
        return INT_MAX;
    return int(samplesPerRefresh);
}
} // namespace

void COutputDataSync::SetRefreshRate(double rate)
{
    refreshRate = rate;
    period = rate == 0.0 ? 0 : PeriodOf(sampleRate / rate);
}

void COutputDataSync::SetSampleRate(double rate)
{
    sampleRate = rate;
    period = refreshRate == 0.0 ? 0 : PeriodOf(rate / refreshRate);
    elapsed = period;
}

} // namespace Velmo::Audio::DSP
