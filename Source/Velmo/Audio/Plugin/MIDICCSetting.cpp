#include "Velmo/Audio/Plugin/MIDICCSetting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/Math/ScaleFunctions.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr const char* kCurveNames[MIDICCCurveCount] = {"Log3", "Log2", "Log1", "Log0", "Square Root", "Log", "Linear",
                                                       "Exp",  "Square", "Exp0", "Exp1", "Exp2", "Exp3"};
constexpr const char* kTypeNames[MIDICCTypeCount] = {"CC", "NoteOnOff", "Note"};

int FindName(const char* const* names, int count, const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

template <class T>
bool Exchange(std::atomic<T>& field, T value)
{
    return field.exchange(value, std::memory_order_relaxed) != value;
}

// Reads a stored name into `index`. Missing: true, nothing changes. Unknown: logged, false.
bool ReadName(const Serialization::IReadDataStream& stream, const char* key, int (*find)(const char*), int& index)
{
    char* text = nullptr;
    if (!stream.ReadString(key, &text))
        return true;
    const int found = find(text);
    if (found < 0)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
            "MIDI CC setting: unknown %s \"%s\" ignored", key, text ? text : "");
    else
        index = found;
    delete[] text;
    return found >= 0;
}

double ToPosition(const DataModel::Objects::IConstParamInfo& info, double value)
{
    const DataModel::Objects::IParamPositionMapper* mapper = info.GetPositionMapper();
    return mapper ? mapper->ValueToPosition(value) : value;
}

double FromPosition(const DataModel::Objects::IConstParamInfo& info, double position)
{
    const DataModel::Objects::IParamPositionMapper* mapper = info.GetPositionMapper();
    return mapper ? mapper->PositionToValue(position) : position;
}
} // namespace

const char* GetMIDICCCurveName(int curve)
{
    return curve >= 0 && curve < MIDICCCurveCount ? kCurveNames[curve] : nullptr;
}

const char* GetMIDICCTypeName(int type)
{
    return type >= 0 && type < MIDICCTypeCount ? kTypeNames[type] : nullptr;
}

int FindMIDICCCurve(const char* name)
{
    return FindName(kCurveNames, MIDICCCurveCount, name);
}

int FindMIDICCType(const char* name)
{
    return FindName(kTypeNames, MIDICCTypeCount, name);
}

CMIDICCSetting::CMIDICCSetting(bool defaultAutomation)
    : m_automationEnabled(defaultAutomation), m_defaultAutomation(defaultAutomation)
{
}

CMIDICCSetting::CMIDICCSetting(const CMIDICCSetting& source)
    : m_automationEnabled(source.IsAutomationEnabled()), m_defaultAutomation(source.m_defaultAutomation)
{
    CopyValues(source);
}

CMIDICCSetting& CMIDICCSetting::operator=(const CMIDICCSetting& source)
{
    if (this != &source)
        CopyValues(source);
    return *this;
}

void CMIDICCSetting::CopyValues(const CMIDICCSetting& source)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    m_channel.store(source.GetChannel(), relaxed);
    m_number.store(source.GetNumber(), relaxed);
    m_midiEnabled.store(source.IsMIDIEnabled(), relaxed);
    m_automationEnabled.store(source.IsAutomationEnabled(), relaxed);
    m_min.store(source.GetMin(), relaxed);
    m_max.store(source.GetMax(), relaxed);
    m_curve.store(source.GetCurve(), relaxed);
    m_type.store(source.GetType(), relaxed);
}

void CMIDICCSetting::SetMIDIEnabled(bool enabled)
{
    if (Exchange(m_midiEnabled, enabled))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetType(int type)
{
    if (Exchange(m_type, type))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetChannel(int channel)
{
    if (Exchange(m_channel, channel))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetNumber(int number)
{
    if (Exchange(m_number, number))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetAutomationEnabled(bool enabled)
{
    if (Exchange(m_automationEnabled, enabled))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetCurve(int curve)
{
    if (Exchange(m_curve, curve))
        m_changedEvent.Notify();
}

void CMIDICCSetting::SetMin(double value)
{
    const double current = GetMin();
    if (value < current || value > current)
    {
        m_min.store(value, std::memory_order_relaxed);
        m_changedEvent.Notify();
    }
}

void CMIDICCSetting::SetMax(double value)
{
    const double current = GetMax();
    if (value < current || value > current)
    {
        m_max.store(value, std::memory_order_relaxed);
        m_changedEvent.Notify();
    }
}

bool CMIDICCSetting::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t channel = GetChannel();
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
    written = stream.WriteString("type", type ? type : kTypeNames[MIDICCTypeCC]) && written;
    return written;
}

bool CMIDICCSetting::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    std::int32_t version = 0;
    stream.ReadInt("version", &version);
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
    stream.ReadInt("channel", &channel);
    stream.ReadInt("number", &number);
    if (oldFullData)
    {
        stream.ReadBool("enabled", &midiEnabled);
        automationEnabled = m_defaultAutomation;
    }
    else
    {
        stream.ReadBool("midiEnabled", &midiEnabled);
        stream.ReadBool("automationEnabled", &automationEnabled);
    }
    ok = ReadName(stream, "curve", &FindMIDICCCurve, curve) && ok;
    double value = 0.0;
    if (stream.ReadDouble("min", &value) && !std::isnan(value))
        min = value;
    if (stream.ReadDouble("max", &value) && !std::isnan(value))
        max = value;
    if (version >= 2 || partial)
        ok = ReadName(stream, "type", &FindMIDICCType, type) && ok;

    // One notification for the whole read, however many fields changed.
    bool changed = false;
    changed = Exchange(m_channel, int(channel)) || changed;
    changed = Exchange(m_number, int(number)) || changed;
    changed = Exchange(m_midiEnabled, midiEnabled) || changed;
    changed = Exchange(m_automationEnabled, automationEnabled) || changed;
    changed = Exchange(m_curve, curve) || changed;
    if (min < GetMin() || min > GetMin())
    {
        m_min.store(min, std::memory_order_relaxed);
        changed = true;
    }
    if (max < GetMax() || max > GetMax())
    {
        m_max.store(max, std::memory_order_relaxed);
        changed = true;
    }
    changed = Exchange(m_type, type) || changed;
    if (changed)
        m_changedEvent.Notify();
    return ok;
}

void CopyMIDICCSettings(const Containers::IConstVector<IMIDICCSetting>& source,
                        Containers::IVector<IMIDICCSetting>& destination)
{
    const int count = std::min(source.GetCount(), destination.GetCount());
    for (int i = 0; i < count; ++i)
    {
        const IMIDICCSetting* from = source.GetAt(i);
        IMIDICCSetting* to = destination.GetAt(i);
        if (from == nullptr || to == nullptr || from == to)
            continue;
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
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    Math::GetScaleFunctions(setting.GetCurve(), forward, inverse);
    const double p0 = ToPosition(info, setting.GetMin());
    const double p1 = ToPosition(info, setting.GetMax());
    return FromPosition(info, p0 + forward->Evaluate(x) * (p1 - p0));
}

double MapParamValueToNormalized(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                                 double value)
{
    Math::IFunction* forward = nullptr;
    Math::IFunction* inverse = nullptr;
    Math::GetScaleFunctions(setting.GetCurve(), forward, inverse);
    const double p0 = ToPosition(info, setting.GetMin());
    const double p1 = ToPosition(info, setting.GetMax());
    double e = ToPosition(info, value) - p0;
    if (p0 != p1)
        e /= p1 - p0;
    // A NaN position (NaN value or range) reads as the bottom of the range.
    if (!(e > 0.0))
        e = 0.0;
    else if (e > 1.0)
        e = 1.0;
    return inverse->Evaluate(e);
}

double CCValueToParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting, int cc)
{
    return MapNormalizedToParamValue(info, setting, cc * 0.007874015748031496);
}

int ParamValueToCCValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                        double value)
{
    const double scaled = std::min(MapParamValueToNormalized(info, setting, value) * 127.0 + 0.5, 127.0);
    // NaN or a negative result from a curve function cannot become a controller value.
    if (!(scaled >= 0.0))
        return 0;
    return int(scaled);
}

} // namespace Velmo::Audio::Plugin
