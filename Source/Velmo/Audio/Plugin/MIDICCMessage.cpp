/*
 * Publishes a control change through two events, one for differing or forced values and one for
 * sets in general. The fields are stored before either event fires, so a listener that reads them
 * back finds the new values unless another set has followed.
 */
#include "Velmo/Audio/Plugin/MIDICCMessage.h"

#include "Velmo/Audio/Plugin/MIDISettingFields.h"

namespace Velmo::Audio::Plugin
{

using MIDIFields::Exchange;

void CMIDICCMessage::SetChannel(int channel)
{
    SetField(m_channel, channel);
}

void CMIDICCMessage::SetNumber(int number)
{
    SetField(m_number, number);
}

void CMIDICCMessage::SetValue(int value)
{
    SetField(m_value, value);
}

void CMIDICCMessage::SetField(std::atomic<int>& field, int value)
{
    if (Exchange(field, value))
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

bool CMIDICCMessage::TrySet(const CCMessageRecord& record, bool force)
{
    const bool changed = StoreAll(record.channel, record.number, record.value);
    // Giving up here skips the updated event too. The retry has to be forced because the fields
    // already hold the record and would show no difference.
    if ((changed || force) && !m_changedEvent.TryNotify())
        return false;
    m_updatedEvent.TryNotify();
    return true;
}

bool CMIDICCMessage::StoreAll(int channel, int number, int value)
{
    bool changed = Exchange(m_channel, channel);
    changed = Exchange(m_number, number) || changed;
    changed = Exchange(m_value, value) || changed;
    return changed;
}

void CMIDICCMessage::SetAll(int channel, int number, int value, bool force)
{
    // StoreAll stands first so that force cannot short-circuit the store.
    if (StoreAll(channel, number, value) || force)
        m_changedEvent.Notify();
    m_updatedEvent.Notify();
}

} // namespace Velmo::Audio::Plugin
