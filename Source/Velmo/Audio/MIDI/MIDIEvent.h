#pragma once

// MIDI events: a short message of at most 4 bytes with its time, in samples from the start
// of the current audio block, and an integer tag carried along uninterpreted.

namespace Velmo::Audio::MIDI
{

class IConstMIDIEvent
{
public:
    // Number of valid bytes.
    virtual int GetSize() const = 0;
    // Status byte first, then the data bytes.
    virtual const unsigned char* GetBytes() const = 0;
    // Samples from the start of the current block.
    virtual double GetTime() const = 0;
    virtual int GetTag() const = 0;
    virtual ~IConstMIDIEvent() = default;
};

class IMIDIEvent : public virtual IConstMIDIEvent
{
public:
    using IConstMIDIEvent::GetBytes;
    virtual void SetSize(int size) = 0;
    virtual unsigned char* GetBytes() = 0;
    virtual void SetTime(double time) = 0;
    virtual void SetTag(int tag) = 0;
};

// The framework's event, the element of every event buffer. It holds 4 bytes and its size
// never exceeds them: sizes are clamped to [0, 4] when set or copied, so readers going by
// GetSize never run past the bytes (longer messages, such as system exclusive, are cut).
// Copying copies the four fields only. Final, so that buffers of events destroy them without
// virtual calls.
class CMIDIEvent final : public virtual IMIDIEvent
{
public:
    static constexpr int MaxSize = 4;

    CMIDIEvent() = default;
    CMIDIEvent(const CMIDIEvent& source);
    // Reads at most 4 bytes of the source, never more than its size says it has.
    explicit CMIDIEvent(const IConstMIDIEvent& source);
    CMIDIEvent& operator=(const CMIDIEvent& source);

    int GetSize() const override { return size; }
    const unsigned char* GetBytes() const override { return bytes; }
    double GetTime() const override { return time; }
    int GetTag() const override { return tag; }
    void SetSize(int value) override { size = ClampSize(value); }
    unsigned char* GetBytes() override { return bytes; }
    void SetTime(double value) override { time = value; }
    void SetTag(int value) override { tag = value; }

    static int ClampSize(int value) { return value < 0 ? 0 : (value > MaxSize ? MaxSize : value); }

    unsigned char bytes[MaxSize] = {0, 0, 0, 0};
    int size = 3;
    double time = 0.0;
    int tag = -1;
};

// Stable in-place sort by time (equal times keep their order); allocates nothing, so it runs
// on the audio thread. Events with a NaN time, which have no place in the time order, go
// first, in their arrival order. Nothing happens for a null pointer or a count below 1.
void SortMIDIEvents(CMIDIEvent* events, int count);

} // namespace Velmo::Audio::MIDI
