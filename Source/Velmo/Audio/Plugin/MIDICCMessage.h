#pragma once

// The last control change received by a plug-in, published once per block from the audio
// thread and watched by the GUI (MIDI learn). Its events are thread-safe providers whose
// listeners run on the publishing thread; the three fields are read one by one, not as one
// record.

#include <atomic>

#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::Plugin
{

// Channel, controller number and value of one control change.
struct CCMessageRecord
{
    int channel = 0;
    int number = 0;
    int value = 0;
};

class IConstMIDICCMessage
{
public:
    virtual int GetChannel() const = 0;
    virtual int GetNumber() const = 0;
    virtual int GetValue() const = 0;
    // Notified when a field changed (or on a forced set).
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    // Notified by every set, changed or not.
    virtual Core::IEventProvider& GetUpdatedEvent() = 0;
    virtual ~IConstMIDICCMessage() = default;
};

class IMIDICCMessage : public virtual IConstMIDICCMessage
{
public:
    virtual void SetChannel(int channel) = 0;
    virtual void SetNumber(int number) = 0;
    virtual void SetValue(int value) = 0;
    // Takes all three fields of `source`; with `force` the changed event fires even when
    // nothing differs.
    virtual void SetFrom(const IConstMIDICCMessage& source, bool force) = 0;
};

class CMIDICCMessage : public virtual IMIDICCMessage
{
public:
    CMIDICCMessage() = default;
    CMIDICCMessage(const CMIDICCMessage&) = delete;
    CMIDICCMessage& operator=(const CMIDICCMessage&) = delete;

    int GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    int GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    int GetValue() const override { return m_value.load(std::memory_order_relaxed); }
    Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }
    Core::IEventProvider& GetUpdatedEvent() override { return m_updatedEvent; }

    void SetChannel(int channel) override;
    void SetNumber(int number) override;
    void SetValue(int value) override;
    void SetFrom(const IConstMIDICCMessage& source, bool force) override;
    // As SetFrom, from a record.
    virtual void Set(const CCMessageRecord& record, bool force);
    // As Set, but never waits for an event's lock (for the audio thread). False when the
    // changed event was busy: the fields are stored and a forced retry announces them. A busy
    // updated event misses this one notification.
    bool TrySet(const CCMessageRecord& record, bool force);

private:
    // Stores one field: the changed event fires when it differs, the updated event always.
    void SetField(std::atomic<int>& field, int value);
    void SetAll(int channel, int number, int value, bool force);
    // Stores all three fields; true when any differed.
    bool StoreAll(int channel, int number, int value);

    std::atomic<int> m_channel{0};
    std::atomic<int> m_number{0};
    std::atomic<int> m_value{0};
    System::CMTEventProvider m_changedEvent;
    System::CMTEventProvider m_updatedEvent;
};

} // namespace Velmo::Audio::Plugin
