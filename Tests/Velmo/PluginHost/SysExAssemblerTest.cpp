// The system-exclusive assembly both plug-in formats share: parts become one message, a
// message too long for a buffer or beyond the buffers is dropped and counted, parts outside a
// message are ignored, and an open message survives the end of the block. Also the VST 3
// target handing a message split over several events to the plug-in's list.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/VST3/EventList.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/PluginHost/SysExAssembler.h"
#include "Velmo/Audio/PluginHost/VST3/VST3MIDITarget.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

namespace Velmo::Tests::SysExAssemblerTest
{

using Audio::PluginHost::CSysExAssembler;
using Outcome = CSysExAssembler::Outcome;

Outcome TakePart(CSysExAssembler& assembler, std::vector<unsigned char> bytes)
{
    return assembler.Take(bytes.data(), int(bytes.size()));
}

TEST(SysExAssembler, PartsBecomeOneMessageAndStrayPartsAreIgnored)
{
    CSysExAssembler assembler;
    EXPECT_EQ(TakePart(assembler, {0x01, 0x02}), Outcome::Stray);
    EXPECT_EQ(TakePart(assembler, {0xF7}), Outcome::Stray);
    EXPECT_EQ(TakePart(assembler, {0xF0, 0x7D, 0x01, 0x02}), Outcome::Pending);
    EXPECT_EQ(TakePart(assembler, {0x03, 0x04, 0x05, 0x06}), Outcome::Pending);
    // The block ends with the message open: it carries over.
    assembler.Recycle();
    EXPECT_TRUE(assembler.IsAssembling());
    ASSERT_EQ(TakePart(assembler, {0x07, 0xF7}), Outcome::Complete);
    const std::vector<unsigned char> message(assembler.GetMessage(),
                                             assembler.GetMessage() + assembler.GetMessageSize());
    EXPECT_EQ(message, (std::vector<unsigned char>{0xF0, 0x7D, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF7}));
    // A new start while a message is open starts over.
    EXPECT_EQ(TakePart(assembler, {0xF0, 0x11}), Outcome::Pending);
    ASSERT_EQ(TakePart(assembler, {0xF0, 0x22, 0xF7}), Outcome::Complete);
    EXPECT_EQ(assembler.GetMessageSize(), 3);
    EXPECT_EQ(assembler.GetDroppedCount(), 0u);
}

TEST(SysExAssembler, TooLongAndTooManyMessagesAreDroppedAndCounted)
{
    CSysExAssembler assembler;
    std::vector<unsigned char> start(CSysExAssembler::BufferSize, 0x10);
    start[0] = 0xF0;
    EXPECT_EQ(TakePart(assembler, start), Outcome::Pending);
    EXPECT_EQ(TakePart(assembler, {0x11, 0x12}), Outcome::Pending);
    EXPECT_EQ(TakePart(assembler, {0xF7}), Outcome::Dropped) << "one byte too long";
    EXPECT_EQ(assembler.GetDroppedCount(), 1u);
    for (int i = 0; i < CSysExAssembler::BuffersCount; ++i)
        ASSERT_EQ(TakePart(assembler, {0xF0, 0x01, 0xF7}), Outcome::Complete) << i;
    EXPECT_EQ(TakePart(assembler, {0xF0, 0x01, 0xF7}), Outcome::Dropped) << "every buffer holds a message";
    EXPECT_EQ(assembler.GetDroppedCount(), 2u);
    assembler.Recycle();
    EXPECT_EQ(TakePart(assembler, {0xF0, 0x01, 0xF7}), Outcome::Complete) << "free again after the block";
}

TEST(SysExAssembler, VST3TargetHandsASplitMessageToThePlugin)
{
    auto* list = new Platform::VST3::CEventList(8);
    {
        VelmoExt::VST3Plugin::VST3Utils::CVST3MIDITarget target(list);
        Audio::MIDI::CBufferMIDITarget buffer(8);
        for (const std::vector<unsigned char>& part :
             {std::vector<unsigned char>{0xF0, 0x7D, 0x01, 0x02}, {0x03, 0xF7}, {0x90, 60, 100}})
        {
            Audio::MIDI::CMIDIEvent event;
            event.SetSize(int(part.size()));
            for (size_t i = 0; i < part.size(); ++i)
                event.bytes[i] = part[i];
            buffer.ReceiveEvent(event);
        }
        buffer.SeekTo(-1.0);
        EXPECT_TRUE(target.ReceiveEvents(buffer.GetEvents())) << "a pending part is taken, not refused";
        ASSERT_EQ(list->getEventCount(), 2);
        Steinberg::Vst::Event out{};
        list->getEvent(0, out);
        EXPECT_EQ(out.type, Steinberg::Vst::Event::kDataEvent);
        EXPECT_EQ(out.data.size, 6u);
        list->getEvent(1, out);
        EXPECT_EQ(out.type, Steinberg::Vst::Event::kNoteOnEvent);
    }
    list->release();
}

} // namespace Velmo::Tests::SysExAssemblerTest
