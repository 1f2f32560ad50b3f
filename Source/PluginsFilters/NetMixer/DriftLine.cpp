#include "PluginsFilters/NetMixer/DriftLine.h"

#include <algorithm>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// How far back the line remembers: about as long as it has run, within these bounds (s).
constexpr double LeastMemory = 1.0;
constexpr double MostMemory = 40.0;
// A point further from the line than this many times the scatter (and than the floor, in
// seconds) is left out; this many in a row are a jump. Points of a stretch before the check.
constexpr double OffLineSpread = 6.0;
constexpr double OffLineFloor = 0.0002;
constexpr int OffLineRun = 6;
constexpr int CheckPoints = 6;

} // namespace

void CDriftLine::Clear()
{
    least = HUGE_VAL;
    leastAt = windowStart = lastPosition = lastPoint = span = 0.0;
    started = jumpPending = false;
    s0 = st = stt = sx = stx = sxx = origin = 0.0;
    closedTT = closedTX = closedXX = closedWeight = 0.0;
    points = offLine = 0;
}

void CDriftLine::Add(double position, double value, bool jumped)
{
    if (!std::isfinite(position) || !std::isfinite(value))
        return;
    if (!started)
    {
        started = true;
        windowStart = lastPoint = position;
    }
    else
        span += std::max(position - lastPosition, 0.0);
    lastPosition = position;
    if (jumped)
    {
        // The window so far belongs to the stretch before the jump.
        if (least != HUGE_VAL)
            AddPoint(least, position - leastAt);
        least = HUGE_VAL;
        windowStart = position;
        jumpPending = true;
    }
    if (value < least)
    {
        least = value;
        leastAt = position;
    }
    if (position - windowStart >= window)
    {
        AddPoint(least, position - leastAt);
        least = HUGE_VAL;
        windowStart = position;
    }
}

void CDriftLine::CloseStretch(double x)
{
    if (s0 > 0.0)
    {
        closedTT += stt - st * st / s0;
        closedTX += stx - st * sx / s0;
        closedXX += sxx - sx * sx / s0;
        closedWeight += std::max(s0 - 1.0, 0.0); // a stretch's offset takes one point's freedom
    }
    s0 = st = stt = sx = stx = sxx = 0.0;
    points = offLine = 0;
    origin = x;
}

void CDriftLine::AddPoint(double x, double ago)
{
    const double at = lastPosition - ago;
    const double shift = std::max(at - lastPoint, 0.0);
    lastPoint = at;
    if (points == 0 && s0 == 0.0 && closedWeight == 0.0 && closedTT == 0.0)
        origin = x;
    // The newest point sits at t = 0: the older ones move back, then fade.
    const double e = std::exp(-shift / std::clamp(span, LeastMemory, MostMemory));
    stt = e * (stt - 2.0 * shift * st + shift * shift * s0);
    stx = e * (stx - shift * sx);
    st = e * (st - shift * s0);
    s0 *= e;
    sx *= e;
    sxx *= e;
    closedTT *= e;
    closedTX *= e;
    closedXX *= e;
    closedWeight *= e;
    if (jumpPending)
    {
        CloseStretch(x);
        jumpPending = false;
    }
    if (points >= CheckPoints && s0 > 0.0)
    {
        const double residual = (x - origin) - (sx - Slope() * st) / s0;
        const double error = SlopeError();
        const double tt = closedTT + stt - st * st / s0;
        const double scatter = error == HUGE_VAL ? 0.0 : error * std::sqrt(std::max(tt, 0.0));
        if (std::fabs(residual) > std::max(OffLineSpread * scatter, OffLineFloor))
        {
            if (++offLine < OffLineRun)
                return;
            CloseStretch(x);
        }
        else
            offLine = 0;
    }
    const double d = x - origin;
    s0 += 1.0;
    sx += d;
    sxx += d * d;
    ++points;
}

double CDriftLine::Slope() const
{
    double tt = closedTT, tx = closedTX;
    if (s0 > 0.0)
    {
        tt += stt - st * st / s0;
        tx += stx - st * sx / s0;
    }
    return tt > 0.0 ? tx / tt : 0.0;
}

double CDriftLine::SlopeError() const
{
    double tt = closedTT, tx = closedTX, xx = closedXX, weight = closedWeight;
    if (s0 > 0.0)
    {
        tt += stt - st * st / s0;
        tx += stx - st * sx / s0;
        xx += sxx - sx * sx / s0;
        weight += s0 - 1.0;
    }
    // The slope takes one more point's freedom.
    if (tt <= 0.0 || weight <= 2.0)
        return HUGE_VAL;
    const double scatter = std::max(xx - tx * tx / tt, 0.0) / (weight - 1.0);
    return std::sqrt(scatter / tt);
}

} // namespace Velmo::Audio::IO::TCPIO
