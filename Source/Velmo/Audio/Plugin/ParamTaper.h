#pragma once

// Conversions between a host's normalised value (0..1) and a parameter's real value through
// the response curve and range of the parameter's MIDI and automation setting, and the channel
// counts the host side gives an I/O configuration. Pure functions: no state, no allocation, no
// lock, so they may be called from any thread, the audio thread included.

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}
namespace Velmo::Audio::Plugin
{
class IMIDICCSetting;
}
namespace Velmo::Audio::DSP
{
class IIOConfiguration;
}
namespace Velmo::Math
{
class IFunction;
}

namespace Velmo::GUI
{

// The shared forward (normalised to real) and inverse functions of a host taper's curve type.
// They are the scale functions of the function library, except that type 4 is linear here;
// unknown types are linear too. Both outputs are always set; the caller never destroys them.
void GetTaperFunctions(int curveType, Math::IFunction*& forward, Math::IFunction*& inverse);

// The real value at normalised x: the curve spreads x over the positions of the setting's
// range minimum and maximum. x is not clamped.
double NormalizedToReal(const DataModel::Objects::IConstParamInfo& info,
                        const Audio::Plugin::IMIDICCSetting& setting, double x);
// The normalised value of a real value, clamped to 0..1 before the inverse curve; a range of
// one point leaves the difference undivided, and a NaN position counts as 0.
double RealToNormalized(const DataModel::Objects::IConstParamInfo& info,
                        const Audio::Plugin::IMIDICCSetting& setting, double value);

// A 0 takes the other count; two zeros become 2 and 2.
void ApplyChannelCountDefaults(int& first, int& second);
// The configuration's input and output counts with the defaults above.
void GetChannelCounts(const Audio::DSP::IIOConfiguration& configuration, int& inputs, int& outputs);
// True when the configuration has more than one input bus (a side chain).
bool HasSeveralInputBuses(const Audio::DSP::IIOConfiguration& configuration);

} // namespace Velmo::GUI
