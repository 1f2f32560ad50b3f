#pragma once

// Maps the host's normalised value (0..1) to the parameter's real value and back through the
// parameter's controller setting: a host fader covers the setting's min..max range, shaped by
// its response curve, like a MIDI controller assigned to the parameter. Holds references
// only; Clone copies them.

#include "Platform/AAX/AAXParameter.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"

namespace Velmo::Audio::Plugin
{
class IMIDICCSetting;
}

namespace VelmoExt::AAXPlugin
{

class CAAXCustomTaperDelegate : public AAX_ITaperDelegate<double>
{
public:
    CAAXCustomTaperDelegate(const Velmo::DataModel::Objects::CMTCaptureParam& adapter,
                            const Velmo::Audio::Plugin::IMIDICCSetting* setting)
        : adapter(adapter), setting(setting)
    {
    }
    CAAXCustomTaperDelegate* Clone() const override { return new CAAXCustomTaperDelegate(adapter, setting); }
    double GetMaximumValue() const override;
    double GetMinimumValue() const override;
    // Two-state types snap to min or max, integers round half away from zero, others pass.
    double ConstrainRealValue(double value) const override;
    double NormalizedToReal(double normalized) const override;
    double RealToNormalized(double real) const override;

private:
    // The framework parameter the host parameter stands for (its adapter).
    const Velmo::DataModel::Objects::CMTCaptureParam& adapter;
    const Velmo::Audio::Plugin::IMIDICCSetting* setting;
};

} // namespace VelmoExt::AAXPlugin
