/*
 * Checks with two threads that a state read made in the middle of an audio block leaves the MIDI
 * out tables alone, and that they are back at -1 once the next block has run. The atomic phase
 * keeps the threads in step: 1 when the block is open, 2 when the read is done, 3 after a second
 * block.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "PluginStateFixture.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Tests
{
namespace
{

// Gives up after 20 seconds, so a stalled thread fails the test instead of hanging it.
bool WaitFor(const std::atomic<int>& phase, int value)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (phase.load() != value)
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool AllEqual(const std::vector<int32_t>& table, int32_t value)
{
    return std::all_of(table.begin(), table.end(), [value](int32_t entry) { return entry == value; });
}

// A state read during a block leaves the MIDI out tables to the audio thread, which forgets
// them at its next block.
TEST(PluginStateThreading, ReadDuringABlockLeavesMIDIOutTablesToTheNextBlock)
{
    CStateTestInstanceOptions options;
    options.core.inputParams = 2;
    options.core.outputParams = 1;
    CStateTestInstance b(options);
    ASSERT_FALSE(b->lastMidiOutputValue.empty());
    ASSERT_FALSE(b->lastMidiParamValue.empty());
    // 5 differs from the reset value -1, so a reset made too early would show.
    std::fill(b->lastMidiOutputValue.begin(), b->lastMidiOutputValue.end(), 5);
    std::fill(b->lastMidiParamValue.begin(), b->lastMidiParamValue.end(), 5);

    std::atomic<int> phase{0};
    std::thread audio([&] {
        b->BeginBlock();
        phase = 1;
        WaitFor(phase, 2);
        b->EndBlock(0);
        b->BeginBlock();
        b->EndBlock(0);
        phase = 3;
    });
    ASSERT_TRUE(WaitFor(phase, 1));
    Serialization::CMemDataObject nothing;
    // An empty object is enough, since the reset follows from the read itself and not from stored
    // content.
    b->DeSerialize(nothing);
    EXPECT_TRUE(AllEqual(b->lastMidiOutputValue, 5));
    EXPECT_TRUE(AllEqual(b->lastMidiParamValue, 5));
    phase = 2;
    EXPECT_TRUE(WaitFor(phase, 3));
    audio.join();
    EXPECT_TRUE(AllEqual(b->lastMidiOutputValue, -1));
    EXPECT_TRUE(AllEqual(b->lastMidiParamValue, -1));
}

} // namespace
} // namespace Velmo::Tests
