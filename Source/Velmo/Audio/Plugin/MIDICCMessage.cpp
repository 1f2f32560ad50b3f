#include "Velmo/Audio/Plugin/MIDICCMessage.h"

namespace Velmo::Audio::Plugin
{

namespace
{
bool Exchange(std::atomic<int>& field, int value)
{
    return field.exchange(value, std::memory_order_relaxed) != value;
}
} // namespace

void CMIDICCMessage::SetChannel(int channel)
{
    if (Exchange(m_channel, channel))
        m_changedEvent.Notify();
    m_updatedEvent.Notify();
}

void CMIDICCMessage::SetNumber(int number)
{
    if (Exchange(m_number, number))
        m_changedEvent.Notify();
    m_updatedEvent.Notify();
}

void CMIDICCMessage::SetValue(int value)
{
    if (Exchange(m_value, value))
        m_changedEvent.Notify();
    m_updatedEvent.Notify();
}

void CMIDICCMessage::SetFrom(const IConstMIDICCMessage& source, bool force)
{
    SetAll(source.GetChannel(), source.GetNumber(), source.GetValue(), force);
}

void CMIDICCMessage::Set(const CCMessageRecord& record, bool force)
{
    SetAll(record.channel, record.number, record.value, force);
}

void CMIDICCMessage::SetAll(int channel, int number, int value, bool force)
{
    bool changed = Exchange(m_channel, channel);
    changed = Exchange(m_number, number) || changed;
    changed = Exchange(m_value, value) || changed;
    if (changed || force)
        m_changedEvent.Notify();
    m_updatedEvent.Notify();
}

} // namespace Velmo::Audio::Plugin
