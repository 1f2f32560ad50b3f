#pragma once

// A MIDI message that triggers an action of the plug-in (next or previous preset or bank).
// Threads as CMIDICCSetting: written on the GUI thread or while state is read, read by the
// audio thread without a lock, one field per setter.

#include "Velmo/Audio/Plugin/MIDISettingFields.h"
#include "Velmo/Serialization/Serializable.h"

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

// Copying and assignment copy the four fields and notify nothing; listeners stay with each
// object.
class CMIDIActionTriggerSetting : public TMIDISettingFields<IMIDIActionTriggerSetting>,
                                  public virtual Serialization::ISerializable
{
public:
    CMIDIActionTriggerSetting() = default;
    CMIDIActionTriggerSetting(const CMIDIActionTriggerSetting&) = default;
    CMIDIActionTriggerSetting& operator=(const CMIDIActionTriggerSetting&) = default;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Missing values keep the current ones; an unknown type name is refused (logged, field
    // kept, result false).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
};

} // namespace Velmo::Audio::Plugin
