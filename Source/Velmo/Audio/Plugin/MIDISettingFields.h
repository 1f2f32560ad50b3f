#pragma once

// Fields of the MIDI settings and the CC message: relaxed atomics that a setter writes one at
// a time and that report whether a write changed them, enumerated fields stored by name, and
// the four fields every MIDI setting has.

#include <atomic>

#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Serialization
{
class IReadDataStream;
}

namespace Velmo::Audio::Plugin
{

namespace MIDIFields
{

// Stores `value`; true when it differs from the value it replaced.
template <class T>
bool Exchange(std::atomic<T>& field, T value)
{
    return field.exchange(value, std::memory_order_relaxed) != value;
}

// Stores `value` and notifies `changedEvent` when it differs from the value it replaced.
template <class T, class Event>
void ExchangeAndNotify(std::atomic<T>& field, T value, Event& changedEvent)
{
    if (Exchange(field, value))
        changedEvent.Notify();
}

// Stores `value` only when it is strictly less or greater than the current one, so a NaN is
// never stored; true when it did.
inline bool ExchangeOrdered(std::atomic<double>& field, double value)
{
    const double current = field.load(std::memory_order_relaxed);
    if (!(value < current || value > current))
        return false;
    field.store(value, std::memory_order_relaxed);
    return true;
}

// names[index]; null outside 0..count-1.
inline const char* NameAt(const char* const* names, int count, int index)
{
    return index >= 0 && index < count ? names[index] : nullptr;
}

// Index of `name` among `names`; -1 when unknown (or null).
int FindName(const char* const* names, int count, const char* name);

// Reads the name stored under `key` into `index`. Missing: true, nothing changes. Unknown:
// logged as "<owner>: unknown <key> ..." and false, `index` kept.
bool ReadName(const Serialization::IReadDataStream& stream, const char* key, const char* const* names, int count,
              int& index, const char* owner);

} // namespace MIDIFields

// Message type, channel, number and MIDI switch of a MIDI setting with the changed event, and
// the operations of `Interface` on them. Setters store unchecked values and notify only on a
// change. Copying and assignment copy the four values and notify nothing; listeners stay with
// each object.
template <class Interface>
class TMIDISettingFields : public virtual Interface
{
public:
    int GetType() const override { return m_type.load(std::memory_order_relaxed); }
    void SetType(int type) override { MIDIFields::ExchangeAndNotify(m_type, type, m_changedEvent); }
    int GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    void SetChannel(int channel) override { MIDIFields::ExchangeAndNotify(m_channel, channel, m_changedEvent); }
    int GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    void SetNumber(int number) override { MIDIFields::ExchangeAndNotify(m_number, number, m_changedEvent); }
    bool IsMIDIEnabled() const override { return m_midiEnabled.load(std::memory_order_relaxed); }
    void SetMIDIEnabled(bool enabled) override
    {
        MIDIFields::ExchangeAndNotify(m_midiEnabled, enabled, m_changedEvent);
    }
    Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }

protected:
    TMIDISettingFields() = default;
    TMIDISettingFields(const TMIDISettingFields& source) { CopyFields(source); }
    TMIDISettingFields& operator=(const TMIDISettingFields& source)
    {
        if (this != &source)
            CopyFields(source);
        return *this;
    }
    ~TMIDISettingFields() override = default;

    std::atomic<int> m_channel{0};
    std::atomic<int> m_number{0};
    std::atomic<bool> m_midiEnabled{false};
    std::atomic<int> m_type{0};
    System::CMTEventProvider m_changedEvent;

private:
    void CopyFields(const TMIDISettingFields& source)
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        m_channel.store(source.GetChannel(), relaxed);
        m_number.store(source.GetNumber(), relaxed);
        m_midiEnabled.store(source.IsMIDIEnabled(), relaxed);
        m_type.store(source.GetType(), relaxed);
    }
};

} // namespace Velmo::Audio::Plugin
