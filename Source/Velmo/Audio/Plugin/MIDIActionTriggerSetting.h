#pragma once

// A MIDI message that triggers an action of the plug-in (next or previous preset or bank).
// Threads as CMIDICCSetting: written on the GUI thread or while state is read, read by the
// audio thread without a lock, one field per setter.

#include <atomic>

#include "Velmo/Serialization/Serializable.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::Audio::Plugin
{

enum MIDIActionTriggerType : int
{
    MIDIActionTriggerCC = 0,
    MIDIActionTriggerNoteOn = 1,
    MIDIActionTriggerPaused = 2,
    MIDIActionTriggerTypeCount = 3
};

// Stored names "CC", "NoteOn", "paused"; null outside the range.
const char* GetMIDIActionTriggerTypeName(int type);
// -1 when unknown (or null).
int FindMIDIActionTriggerType(const char* name);

class IMIDIActionTriggerSetting
{
public:
    virtual int GetType() const = 0;
    virtual void SetType(int type) = 0;
    // 1-16; 0 = any channel.
    virtual int GetChannel() const = 0;
    virtual void SetChannel(int channel) = 0;
    virtual int GetNumber() const = 0;
    virtual void SetNumber(int number) = 0;
    virtual bool IsMIDIEnabled() const = 0;
    virtual void SetMIDIEnabled(bool enabled) = 0;
    // Notified by a setter that changed its field, and once by a read that changed any.
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~IMIDIActionTriggerSetting() = default;
};

// Setters store unchecked values and notify only on a change. Copying and assignment copy the
// four fields and notify nothing; listeners stay with each object.
class CMIDIActionTriggerSetting : public virtual IMIDIActionTriggerSetting,
                                  public virtual Serialization::ISerializable
{
public:
    CMIDIActionTriggerSetting() = default;
    CMIDIActionTriggerSetting(const CMIDIActionTriggerSetting& source);
    CMIDIActionTriggerSetting& operator=(const CMIDIActionTriggerSetting& source);

    int GetType() const override { return m_type.load(std::memory_order_relaxed); }
    void SetType(int type) override;
    int GetChannel() const override { return m_channel.load(std::memory_order_relaxed); }
    void SetChannel(int channel) override;
    int GetNumber() const override { return m_number.load(std::memory_order_relaxed); }
    void SetNumber(int number) override;
    bool IsMIDIEnabled() const override { return m_midiEnabled.load(std::memory_order_relaxed); }
    void SetMIDIEnabled(bool enabled) override;
    Core::IEventProvider& GetChangedEvent() override { return m_changedEvent; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Missing values keep the current ones; an unknown type name is refused (logged, field
    // kept, result false).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    std::atomic<int> m_type{MIDIActionTriggerCC};
    std::atomic<int> m_channel{0};
    std::atomic<int> m_number{0};
    std::atomic<bool> m_midiEnabled{false};
    System::CMTEventProvider m_changedEvent;
};

} // namespace Velmo::Audio::Plugin
