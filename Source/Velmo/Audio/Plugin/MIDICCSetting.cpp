/*
 * Holds one MIDI controller assignment, its stored form and the mapping between controller and
 * parameter values. DeSerialize gathers and checks values in locals, then exchanges them into the
 * fields and notifies once if something changed. The mapping works on positions within the
 * parameter's range: a controller value is scaled to 0 to 1, bent by the curve, placed between the
 * positions of min and max and turned into a parameter value. The way back undoes these steps in
 * reverse order.
 */
#include "Velmo/Audio/Plugin/MIDICCSetting.h"

#include <algorithm>
#include <cmath>

#include "Velmo/Audio/Plugin/MIDISettingFields.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/ScaleFunctions.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::Plugin
{

using namespace MIDIFields;

namespace
{
// A name's index is the curve number and the name itself goes into saved state, so reordering
// entries changes what a number means and renaming one breaks stored data.
constexpr const char* kCurveNames[MIDICCCurveCount] = {"Log3", "Log2", "Log1", "Log0", "Square Root", "Log", "Linear",
                                                       "Exp",  "Square", "Exp0", "Exp1", "Exp2", "Exp3"};
constexpr const char* kCCTypeNames[MIDICCTypeCount] = {"CC", "NoteOnOff", "Note"};
constexpr const char kOwner[] = "MIDI CC setting";

// The setting's curve functions and the positions of its min and max.
struct SCurveRange
{
    // Takes a snapshot for one conversion. When min has the higher position, p1 - p0 is negative
    // and the mapping runs downwards.
    SCurveRange(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting)
        : p0(DataModel::Objects::PositionOfValue(info, setting.GetMin())),
          p1(DataModel::Objects::PositionOfValue(info, setting.GetMax()))
    {
        Math::GetScaleFunctions(setting.GetCurve(), forward, inverse);
    }

    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    double p0;
    double p1;
};
} // namespace

const char* GetMIDICCCurveName(int curve)
{
    return NameAt(kCurveNames, MIDICCCurveCount, curve);
}

const char* GetMIDICCTypeName(int type)
{
    return NameAt(kCCTypeNames, MIDICCTypeCount, type);
}

CMIDICCSetting::CMIDICCSetting(bool defaultAutomation)
    : m_automationEnabled(defaultAutomation), m_defaultAutomation(defaultAutomation)
{
}

CMIDICCSetting::CMIDICCSetting(const CMIDICCSetting& source)
    : TMIDISettingFields(source), m_automationEnabled(source.IsAutomationEnabled()),
      m_defaultAutomation(source.m_defaultAutomation)
{
    CopyValues(source);
}

// The automation default is not assigned: the object keeps the one it was constructed with, and
// reading old data falls back on that.
CMIDICCSetting& CMIDICCSetting::operator=(const CMIDICCSetting& source)
{
    if (this != &source)
    {
        TMIDISettingFields::operator=(source);
        CopyValues(source);
    }
    return *this;
}

// Stores without comparing or notifying. The stores are independent and relaxed, so a concurrent
// reader may see some new fields beside old ones.
void CMIDICCSetting::CopyValues(const CMIDICCSetting& source)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    m_automationEnabled.store(source.IsAutomationEnabled(), relaxed);
    m_min.store(source.GetMin(), relaxed);
    m_max.store(source.GetMax(), relaxed);
    m_curve.store(source.GetCurve(), relaxed);
}

void CMIDICCSetting::SetAutomationEnabled(bool enabled)
{
    ExchangeAndNotify(m_automationEnabled, enabled, m_changedEvent);
}

void CMIDICCSetting::SetCurve(int curve)
{
    ExchangeAndNotify(m_curve, curve, m_changedEvent);
}

void CMIDICCSetting::SetMin(double value)
{
    if (ExchangeOrdered(m_min, value))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetMax(double value)
{
    if (ExchangeOrdered(m_max, value))
        m_changedEvent.Notify();
}

bool CMIDICCSetting::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t channel = GetChannel();
    // DeSerialize uses this number to choose the layout; full data of version 2 or less is read
    // with the single "enabled" flag.
    const std::int32_t version = StoredVersion;
    const std::int32_t number = GetNumber();
    const bool midiEnabled = IsMIDIEnabled();
    const bool automationEnabled = IsAutomationEnabled();
    const double min = GetMin();
    const double max = GetMax();
    // Values outside the named ranges are stored as the defaults' names.
    const char* curve = GetMIDICCCurveName(GetCurve());
    const char* type = GetMIDICCTypeName(GetType());
    bool written = stream.WriteInt("channel", channel);
    written = stream.WriteInt("version", version) && written;
    written = stream.WriteInt("number", number) && written;
    written = stream.WriteBool("midiEnabled", midiEnabled) && written;
    written = stream.WriteBool("automationEnabled", automationEnabled) && written;
    written = stream.WriteString("curve", curve ? curve : kCurveNames[MIDICCCurveLinear]) && written;
    written = stream.WriteDouble("min", min) && written;
    written = stream.WriteDouble("max", max) && written;
    written = stream.WriteString("type", type ? type : kCCTypeNames[MIDICCTypeCC]) && written;
    return written;
}

namespace
{

// The result is always false, so a caller can log the refusal and clear its success flag in one
// assignment.
bool RefuseStored(const char* key, int value)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "MIDI CC setting: stored %s %d out of range, ignored",
                                 key, value);
    return false;
}

} // namespace

bool CMIDICCSetting::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    std::int32_t version = 0;
    stream.ReadInt("version", &version);
    // A stream without a version leaves 0 and counts as old when it is full. Version 2 is old and
    // 3 is not; partial data is read with the newer keys whatever its version.
    const bool oldFullData = version <= 2 && !partial;

    std::int32_t channel = GetChannel();
    std::int32_t number = GetNumber();
    bool midiEnabled = IsMIDIEnabled();
    bool automationEnabled = IsAutomationEnabled();
    int curve = GetCurve();
    double min = GetMin();
    double max = GetMax();
    int type = GetType();

    bool ok = true;
    // Channel 0 (every channel) to 16 and a note or controller number of 0 to 127; other
    // stored values are refused and the current ones kept.
    std::int32_t stored = 0;
    // A refusal only clears ok; the remaining keys are still read and applied. Channel 16 is
    // taken, 17 is refused.
    if (stream.ReadInt("channel", &stored))
    {
        if (stored >= 0 && stored <= 16)
            channel = stored;
        else
            ok = RefuseStored("channel", stored);
    }
    if (stream.ReadInt("number", &stored))
    {
        if (stored >= 0 && stored <= 127)
            number = stored;
        else
            ok = RefuseStored("number", stored);
    }
    if (oldFullData)
    {
        stream.ReadBool("enabled", &midiEnabled);
        // The old layout has no automation flag of its own, so the constructed default replaces
        // the current state instead of leaving it in place.
        automationEnabled = m_defaultAutomation;
    }
    else
    {
        stream.ReadBool("midiEnabled", &midiEnabled);
        stream.ReadBool("automationEnabled", &automationEnabled);
    }
    // ReadName stands left of && so that the curve is read even after an earlier refusal.
    ok = ReadName(stream, "curve", kCurveNames, MIDICCCurveCount, curve, kOwner) && ok;
    double value = 0.0;
    // A stored NaN is dropped without clearing ok, and the current limit stays.
    if (stream.ReadDouble("min", &value) && !std::isnan(value))
        min = value;
    if (stream.ReadDouble("max", &value) && !std::isnan(value))
        max = value;
    // Full data of version 0 or 1 is not searched for a type; the current one stays.
    if (version >= 2 || partial)
        ok = ReadName(stream, "type", kCCTypeNames, MIDICCTypeCount, type, kOwner) && ok;

    // One notification for the whole read, however many fields changed.
    bool changed = false;
    changed = Exchange(m_channel, int(channel)) || changed;
    changed = Exchange(m_number, int(number)) || changed;
    changed = Exchange(m_midiEnabled, midiEnabled) || changed;
    changed = Exchange(m_automationEnabled, automationEnabled) || changed;
    changed = Exchange(m_curve, curve) || changed;
    changed = ExchangeOrdered(m_min, min) || changed;
    changed = ExchangeOrdered(m_max, max) || changed;
    changed = Exchange(m_type, type) || changed;
    if (changed)
        m_changedEvent.Notify();
    return ok;
}

void CopyMIDICCSettings(const Containers::IConstVector<IMIDICCSetting>& source,
                        Containers::IVector<IMIDICCSetting>& destination)
{
    // Entries beyond the shorter vector keep their values.
    const int count = std::min(source.GetCount(), destination.GetCount());
    for (int i = 0; i < count; ++i)
    {
        const IMIDICCSetting* from = source.GetAt(i);
        IMIDICCSetting* to = destination.GetAt(i);
        if (from == nullptr || to == nullptr || from == to)
            continue;
        // The fields pass through the setters one at a time, so a listener or the audio thread may
        // meet a half-copied setting.
        to->SetType(from->GetType());
        to->SetChannel(from->GetChannel());
        to->SetMIDIEnabled(from->IsMIDIEnabled());
        to->SetAutomationEnabled(from->IsAutomationEnabled());
        to->SetNumber(from->GetNumber());
        to->SetCurve(from->GetCurve());
        to->SetMax(from->GetMax());
        to->SetMin(from->GetMin());
    }
}

double MapNormalizedToParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                                 double x)
{
    const SCurveRange range(info, setting);
    // With min and max at positions 0.2 and 0.8 and a curve output of 0.5, the position is 0.2 +
    // 0.5 * 0.6 = 0.5. The input x is not clamped here.
    return DataModel::Objects::ValueOfPosition(info, range.p0 + range.forward->Evaluate(x) * (range.p1 - range.p0));
}

double MapParamValueToNormalized(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                                 double value)
{
    const SCurveRange range(info, setting);
    double e = DataModel::Objects::PositionOfValue(info, value) - range.p0;
    // Skipping the division avoids dividing by zero when min and max share a position. Otherwise
    // position 0.5 between 0.2 and 0.8 gives 0.3 / 0.6 = 0.5, and the same with both ends swapped,
    // since the two signs cancel.
    if (range.p0 != range.p1)
        e /= range.p1 - range.p0;
    // A NaN position (NaN value or range) reads as the bottom of the range.
    if (!(e > 0.0))
        e = 0.0;
    else if (e > 1.0)
        e = 1.0;
    return range.inverse->Evaluate(e);
}

double CCValueToParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting, int cc)
{
    // The factor is 1/127, so 0 maps to 0, 127 to 1 and 64 to about 0.504. The controller value is
    // not range-checked here.
    return MapNormalizedToParamValue(info, setting, cc * 0.007874015748031496);
}

int ParamValueToCCValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                        double value)
{
    // Adding 0.5 makes the later truncation round to nearest: 0.5 becomes 63.5 + 0.5 = 64, while
    // 1.0 becomes 127.5 and is capped at 127. The argument order matters, because std::min returns
    // its first argument when the comparison fails; a NaN thus gets through to the check below
    // instead of turning into 127.
    const double scaled = std::min(MapParamValueToNormalized(info, setting, value) * 127.0 + 0.5, 127.0);
    // NaN or a negative result from a curve function cannot become a controller value.
    if (!(scaled >= 0.0))
        return 0;
    return int(scaled);
}

} // namespace Velmo::Audio::Plugin
