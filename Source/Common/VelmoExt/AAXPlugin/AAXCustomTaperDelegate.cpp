/*
 * Converts between a host's 0..1 position and a parameter's real value. Both directions branch on
 * the setting: without one, a straight line between the adapter's min and max applies; with one,
 * the MIDI CC mapping functions decide. The range is read from the adapter on each call.
 */
#include "Common/VelmoExt/AAXPlugin/AAXCustomTaperDelegate.h"

#include <cmath>

#include "Velmo/Audio/Plugin/MIDICCSetting.h"

namespace VelmoExt::AAXPlugin
{

double CAAXCustomTaperDelegate::GetMaximumValue() const { return adapter.GetInfo().GetMax(); }

double CAAXCustomTaperDelegate::GetMinimumValue() const { return adapter.GetInfo().GetMin(); }

double CAAXCustomTaperDelegate::ConstrainRealValue(double value) const
{
    const auto& info = adapter.GetInfo();
    switch (info.GetType())
    {
    case 0:
    case 3:
        // Exactly halfway goes to the minimum: in 0..1, 0.5 gives 0 and 0.51 gives 1.
        return value - info.GetMin() > (info.GetMax() - info.GetMin()) * 0.5 ? info.GetMax() : info.GetMin();
    case 1:
        return std::round(value);
    default:
        return value;
    }
}

double CAAXCustomTaperDelegate::NormalizedToReal(double normalized) const
{
    if (!setting)
    {
        const auto& info = adapter.GetInfo();
        return info.GetMin() + normalized * (info.GetMax() - info.GetMin());
    }
    return Velmo::Audio::Plugin::MapNormalizedToParamValue(adapter.GetInfo(), *setting, normalized);
}

double CAAXCustomTaperDelegate::RealToNormalized(double real) const
{
    if (!setting)
    {
        const auto& info = adapter.GetInfo();
        const double range = info.GetMax() - info.GetMin();
        // An empty range gives 0 instead of dividing by zero.
        const double e = range != 0.0 ? (real - info.GetMin()) / range : 0.0;
        return e > 0.0 ? (e < 1.0 ? e : 1.0) : 0.0;
    }
    return Velmo::Audio::Plugin::MapParamValueToNormalized(adapter.GetInfo(), *setting, real);
}

} // namespace VelmoExt::AAXPlugin
