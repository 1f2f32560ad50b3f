/*
 * Table-driven checks of the free functions that read and edit the raw bytes of a MIDI event. Each
 * row is turned into an event, passed through the readers or one edit, and compared with the
 * expected values or bytes. Short, empty and null-byte events are included because the functions
 * must look at size and pointer before touching a byte.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Velmo/Audio/MIDI/MIDIEventAccessors.h"

using namespace Velmo::Audio::MIDI;

namespace
{
// The loop follows the list and not the event's size, so a list must not exceed the four bytes an
// event holds.
CMIDIEvent Event(const std::vector<int>& bytes)
{
    CMIDIEvent event;
    event.SetSize(int(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i)
        event.bytes[i] = static_cast<unsigned char>(bytes[i]);
    return event;
}

// Takes only the bytes within the event's size, so a comparison also notices a changed length.
std::vector<int> Bytes(const CMIDIEvent& event)
{
    return std::vector<int>(event.bytes, event.bytes + event.GetSize());
}

// Expected results for one byte sequence. A channel of 0 means none, and -1 means that the data
// byte is absent.
struct ReadCase
{
    std::vector<int> bytes;
    bool sysEx;
    int channel;
    int type;
    int first;
    int second;
};

// An event that has a size but hands out no bytes.
class CNoBytesEvent : public IMIDIEvent
{
public:
    // The size is above zero so that the null pointer is the only sign that there is nothing to
    // read.
    int GetSize() const override { return 3; }
    const unsigned char* GetBytes() const override { return nullptr; }
    unsigned char* GetBytes() override { return nullptr; }
    double GetTime() const override { return 0.0; }
    int GetTag() const override { return 0; }
    void SetSize(int) override {}
    void SetTime(double) override {}
    void SetTag(int) override {}
};
} // namespace

TEST(MIDIEventAccessors, ReadersInterpretTheBytes)
{
    // The channel is the low nibble plus one: 0x93 gives 3 + 1 = 4. A closing 0xF7 read as a data
    // byte is masked to 0x77, which is 119. A leading 0xF0 decides the type even when 0xF7 ends
    // the event, while other rows ending in 0xF7 read as SysExEnd. A first byte below 0x80 counts
    // as system-exclusive, being the continuation of a split message.
    const ReadCase cases[] = {
        {{0x93, 0x40, 0x7F}, false, 4, NoteOn, 64, 127},
        {{0x80, 0x3C, 0x00}, false, 1, NoteOff, 60, 0},
        {{0xAF, 0x01, 0x02}, false, 16, PolyphonicKeyPressure, 1, 2},
        {{0xB2, 0x07}, false, 3, ControlChange, 7, -1},
        {{0xC0, 0x05}, false, 1, ProgramChange, 5, -1},
        {{0xD9, 0x30}, false, 10, ChannelPressure, 48, -1},
        {{0xE0, 0x00, 0x40}, false, 1, PitchBend, 0, 64},
        {{0xE0, 0x7F, 0x7F}, false, 1, PitchBend, 127, 127},
        {{0xE0, 0x00, 0x00}, false, 1, PitchBend, 0, 0},
        // Data bytes above 0x7F are masked.
        {{0xE5, 0xFF, 0xC0}, false, 6, PitchBend, 127, 64},
        {{0xF9}, false, 10, OtherMessage, -1, -1},
        {{0xF8}, false, 0, TimingClock, -1, -1},
        {{0xFA}, false, 0, Start, -1, -1},
        {{0xFB}, false, 0, Continue, -1, -1},
        {{0xFC}, false, 0, Stop, -1, -1},
        {{0xFE}, false, 0, OtherMessage, -1, -1},
        {{0xF0, 0x7E, 0xF7}, true, 0, SysExStart, 126, 119},
        {{0xF7}, true, 0, SysExEnd, -1, -1},
        // Middle and tail pieces of a split system-exclusive message.
        {{0x12, 0x34, 0xF7}, true, 0, SysExEnd, 52, 119},
        {{0x12, 0x34}, true, 0, OtherMessage, 52, -1},
        // System common messages carry no channel, yet the low nibble reads as one.
        {{0xF2, 0x10, 0x02}, false, 3, SongPositionPointer, 16, 2},
        {{0xF1, 0x25}, false, 2, TimeCodeQuarterFrame, 37, -1},
        {{0xF3, 0x01}, false, 4, OtherMessage, 1, -1},
        {{0xF5, 0x01, 0xF7}, false, 6, SysExEnd, 1, 119},
        {{}, false, 0, OtherMessage, -1, -1},
    };
    for (const ReadCase& c : cases)
    {
        const CMIDIEvent event = Event(c.bytes);
        // The empty row prints -1 because it has no first byte to index.
        SCOPED_TRACE(testing::Message() << "status " << (c.bytes.empty() ? -1 : c.bytes[0]) << ", size "
                                        << c.bytes.size());
        EXPECT_EQ(IsSysEx(event), c.sysEx);
        EXPECT_EQ(GetChannel(event), c.channel);
        EXPECT_EQ(GetMessageType(event), c.type);
        EXPECT_EQ(GetFirstDataByte(event), c.first);
        EXPECT_EQ(GetSecondDataByte(event), c.second);
    }
}

TEST(MIDIEventAccessors, OnlyVoiceMessagesAreChannelMessages)
{
    EXPECT_TRUE(IsChannelMessage(Event({0x80, 1, 1})));
    EXPECT_TRUE(IsChannelMessage(Event({0xEF, 1, 1})));
    // 0xF1 and 0xF2 are refused here although GetChannel returns a number for them, so a channel
    // above zero does not prove a channel message. 0x10 has no status bit.
    for (int status : {0xF0, 0xF1, 0xF2, 0xF7, 0xF8, 0xF9, 0xFF, 0x10})
        EXPECT_FALSE(IsChannelMessage(Event({status, 1}))) << status;
    EXPECT_FALSE(IsChannelMessage(Event({})));
}

TEST(MIDIEventAccessors, WritersEditTheBytes)
{
    struct WriteCase
    {
        const char* what;
        std::vector<int> before;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(IMIDIEvent&);
        std::vector<int> after;
    };
    // Setting a channel replaces the low nibble only: 16 turns 0x90 into 0x9F. The value 0x1FF
    // keeps its low seven bits, 0x7F. Writes beyond the event's size are dropped and do not
    // lengthen it.
    const WriteCase cases[] = {
        {"channel 16", {0x90, 1, 2}, [](IMIDIEvent& e) { SetChannel(e, 16); }, {0x9F, 1, 2}},
        {"channel 1", {0xBF, 1, 2}, [](IMIDIEvent& e) { SetChannel(e, 1); }, {0xB0, 1, 2}},
        {"channel 0 ignored", {0x93, 1, 2}, [](IMIDIEvent& e) { SetChannel(e, 0); }, {0x93, 1, 2}},
        {"first data byte masked", {0x90, 1, 2}, [](IMIDIEvent& e) { SetFirstDataByte(e, 0x1FF); }, {0x90, 0x7F, 2}},
        {"second data byte", {0x90, 1, 2}, [](IMIDIEvent& e) { SetSecondDataByte(e, 100); }, {0x90, 1, 100}},
        {"second byte of a 2-byte event", {0xC0, 1}, [](IMIDIEvent& e) { SetSecondDataByte(e, 100); }, {0xC0, 1}},
        {"first byte of a 1-byte event", {0xF8}, [](IMIDIEvent& e) { SetFirstDataByte(e, 5); }, {0xF8}},
        {"empty event", {}, [](IMIDIEvent& e) { SetChannel(e, 3); SetFirstDataByte(e, 1); }, {}},
    };
    for (const WriteCase& c : cases)
    {
        CMIDIEvent event = Event(c.before);
        c.edit(event);
        EXPECT_EQ(Bytes(event), c.after) << c.what;
    }
}

TEST(MIDIEventAccessors, AnEventWithoutBytesReadsAsEmptyAndIsNotWritten)
{
    CNoBytesEvent event;
    EXPECT_FALSE(IsSysEx(event));
    EXPECT_EQ(GetChannel(event), 0);
    EXPECT_EQ(GetMessageType(event), OtherMessage);
    EXPECT_EQ(GetFirstDataByte(event), -1);
    // There is nothing to inspect afterwards; the check is that the call returns without writing
    // through the null pointer.
    SetChannel(event, 2);
}
