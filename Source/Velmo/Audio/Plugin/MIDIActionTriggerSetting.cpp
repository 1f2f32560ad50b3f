/*
 * Stores and restores a MIDI trigger setting as four named values, with the type kept as a name
 * instead of a number. Reading collects the values in locals first, then exchanges them into the
 * fields and notifies at most once.
 */
#include "Velmo/Audio/Plugin/MIDIActionTriggerSetting.h"

#include "Velmo/Audio/Plugin/MIDISettingFields.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::Plugin
{

using namespace MIDIFields;

namespace
{
constexpr const char* kTypeNames[MIDIActionTriggerTypeCount] = {"CC", "NoteOn", "paused"};
} // namespace

const char* GetMIDIActionTriggerTypeName(int type)
{
    return NameAt(kTypeNames, MIDIActionTriggerTypeCount, type);
}

bool CMIDIActionTriggerSetting::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t channel = GetChannel();
    const std::int32_t number = GetNumber();
    const bool midiEnabled = IsMIDIEnabled();
    // A type outside the named range is stored as "CC".
    const char* type = GetMIDIActionTriggerTypeName(GetType());
    // Each write stands left of &&, so a failed one does not keep the later values from being
    // written; the result is true only when all four succeeded.
    bool written = stream.WriteInt("channel", channel);
    written = stream.WriteInt("number", number) && written;
    written = stream.WriteBool("midiEnabled", midiEnabled) && written;
    written = stream.WriteString("type", type ? type : kTypeNames[MIDIActionTriggerCC]) && written;
    return written;
}

bool CMIDIActionTriggerSetting::DeSerialize(const Serialization::IReadDataStream& stream)
{
    std::int32_t channel = GetChannel();
    std::int32_t number = GetNumber();
    bool midiEnabled = IsMIDIEnabled();
    int type = GetType();
    stream.ReadInt("channel", &channel);
    stream.ReadInt("number", &number);
    stream.ReadBool("midiEnabled", &midiEnabled);
    const bool ok = ReadName(stream, "type", kTypeNames, MIDIActionTriggerTypeCount, type, "MIDI trigger setting");

    // Exchange stands left of || so that each field is stored even when an earlier one already
    // changed. A refused type still lets the other three values through.
    bool changed = Exchange(m_channel, int(channel));
    changed = Exchange(m_number, int(number)) || changed;
    changed = Exchange(m_midiEnabled, midiEnabled) || changed;
    changed = Exchange(m_type, type) || changed;
    if (changed)
        m_changedEvent.Notify();
    return ok;
}

} // namespace Velmo::Audio::Plugin
