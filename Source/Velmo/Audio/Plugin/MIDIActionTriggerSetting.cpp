#include "Velmo/Audio/Plugin/MIDIActionTriggerSetting.h"

#include <cstdio>
#include <cstring>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::Plugin
{

namespace
{
constexpr const char* kTypeNames[MIDIActionTriggerTypeCount] = {"CC", "NoteOn", "paused"};

template <class T>
bool Exchange(std::atomic<T>& field, T value)
{
    return field.exchange(value, std::memory_order_relaxed) != value;
}
} // namespace

const char* GetMIDIActionTriggerTypeName(int type)
{
    return type >= 0 && type < MIDIActionTriggerTypeCount ? kTypeNames[type] : nullptr;
}

int FindMIDIActionTriggerType(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < MIDIActionTriggerTypeCount; ++i)
        if (std::strcmp(kTypeNames[i], name) == 0)
            return i;
    return -1;
}

CMIDIActionTriggerSetting::CMIDIActionTriggerSetting(const CMIDIActionTriggerSetting& source)
    : m_type(source.GetType()), m_channel(source.GetChannel()), m_number(source.GetNumber()),
      m_midiEnabled(source.IsMIDIEnabled())
{
}

CMIDIActionTriggerSetting& CMIDIActionTriggerSetting::operator=(const CMIDIActionTriggerSetting& source)
{
    if (this != &source)
    {
        m_type.store(source.GetType(), std::memory_order_relaxed);
        m_channel.store(source.GetChannel(), std::memory_order_relaxed);
        m_number.store(source.GetNumber(), std::memory_order_relaxed);
        m_midiEnabled.store(source.IsMIDIEnabled(), std::memory_order_relaxed);
    }
    return *this;
}

void CMIDIActionTriggerSetting::SetType(int type)
{
    if (Exchange(m_type, type))
        m_changedEvent.Notify();
}

void CMIDIActionTriggerSetting::SetChannel(int channel)
{
    if (Exchange(m_channel, channel))
        m_changedEvent.Notify();
}

void CMIDIActionTriggerSetting::SetNumber(int number)
{
    if (Exchange(m_number, number))
        m_changedEvent.Notify();
}

void CMIDIActionTriggerSetting::SetMIDIEnabled(bool enabled)
{
    if (Exchange(m_midiEnabled, enabled))
        m_changedEvent.Notify();
}

bool CMIDIActionTriggerSetting::Serialize(Serialization::IWriteDataStream& stream) const
{
    const std::int32_t channel = GetChannel();
    const std::int32_t number = GetNumber();
    const bool midiEnabled = IsMIDIEnabled();
    // A type outside the named range is stored as "CC".
    const char* type = GetMIDIActionTriggerTypeName(GetType());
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
    bool ok = true;
    char* text = nullptr;
    if (stream.ReadString("type", &text))
    {
        const int found = FindMIDIActionTriggerType(text);
        if (found < 0)
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                "MIDI trigger setting: unknown type \"%s\" ignored", text ? text : "");
            ok = false;
        }
        else
            type = found;
        delete[] text;
    }

    bool changed = Exchange(m_channel, int(channel));
    changed = Exchange(m_number, int(number)) || changed;
    changed = Exchange(m_midiEnabled, midiEnabled) || changed;
    changed = Exchange(m_type, type) || changed;
    if (changed)
        m_changedEvent.Notify();
    return ok;
}

} // namespace Velmo::Audio::Plugin
