/*
 * Builds a three-byte control change, posts it to the instance's MIDI input, prepares a block and
 * calls the process procedure directly. The buffers are allocated once and reused by each call,
 * and both MIDI queues are emptied afterwards so that no event reaches the next block.
 */
#pragma once

// Sends one MIDI control change to a product instance and processes the block that carries it,
// on silent buffers of the instance's own channel counts.

#include <cstdint>
#include <vector>

#include "Tools/vhost/VHostInstance.h"

namespace VHostTests
{

class CControlChangeBlock
{
public:
    explicit CControlChangeBlock(VHost::CInstance& instance, int32_t frames = 64)
        : instance(instance), frames(frames),
          in(size_t(instance.InputPointerCount()), std::vector<float>(size_t(frames))),
          out(size_t(instance.OutputPointerCount()), std::vector<float>(size_t(frames)))
    {
        // The pointers refer to the vectors' own storage, so the channels must not be resized
        // after this.
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
    }

    void Send(uint8_t controller, uint8_t value)
    {
        AAX_CMidiPacket packet{};
        packet.mLength = 3;
        // Status byte of a control change on the first MIDI channel.
        packet.mData[0] = 0xB0;
        packet.mData[1] = controller;
        packet.mData[2] = value;
        instance.MIDIIn().PostMIDIPacket(&packet);
        instance.PrepareBlock(inPointers.data(), outPointers.data(), frames);
        void* context = const_cast<void*>(static_cast<const void*>(instance.Fields()));
        // The procedure takes a begin and end pointer to a list of contexts; this list holds one.
        instance.ProcessProc()(&context, &context + 1);
        instance.MIDIIn().Clear();
        instance.MIDIOut().Clear();
    }

private:
    VHost::CInstance& instance;
    int32_t frames;
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

} // namespace VHostTests
