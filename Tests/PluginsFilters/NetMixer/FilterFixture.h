#pragma once

// A network filter under test: initialised at a rate for blocks of a size, with its params
// set one at a time and its stereo blocks run by hand. A filter that reports latency values
// to its owner through a watch counter is checked after every block: the blocks in which a
// value changed without moving the counter are counted (a test expects none).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "AudioBlock.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::DSP::Filters
{

using MIDIEvents = Containers::IConstVector<MIDI::IConstMIDIEvent>;

// A note-on of middle C at `time` samples into the block.
inline MIDI::CMIDIEvent NoteOn(double time = 0.0, uint8_t velocity = 100)
{
    MIDI::CMIDIEvent note;
    note.bytes[0] = 0x90;
    note.bytes[1] = 60;
    note.bytes[2] = velocity;
    note.time = time;
    return note;
}

template <class Filter>
struct SFixture
{
    template <class... Args>
    SFixture(double rate, int block, Args... args)
        : owned(std::make_unique<Filter>(args...)), filter(*owned), input(2, block), output(2, block), block(block)
    {
        if constexpr (WatchesLatency)
            filter.SetLatencyWatch(&latencyWatch);
        CFilterInitConfig config;
        config.maxBlockSize = block;
        filter.Init(rate, config);
        properties.SetToDefaults(filter);
        if constexpr (WatchesLatency)
            reported = Reported();
    }
    void Set(int param, double value)
    {
        properties.GetParamValues().SetValue(param, value);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(param)->SetDirty();
        filter.UpdateInputs(properties);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(param)->ClearDirty();
    }
    // One block; true when the output was not all zeros.
    bool Run(MIDI::IMIDITarget* midiOut = nullptr, const MIDIEvents* midiIn = nullptr)
    {
        CFilterProcessContext context;
        context.inputs = &input.streams;
        context.outputs = &output.streams;
        context.samplesCount = block;
        context.midiOutput = midiOut;
        context.midiInput = midiIn;
        context.transport = transport;
        filter.Process(context);
        if constexpr (WatchesLatency)
        {
            const uint64_t watched = latencyWatch.load();
            const auto now = Reported();
            if (now != reported && watched == reportedAt)
                ++unannouncedLatencyChanges;
            reported = now;
            reportedAt = watched;
        }
        return output.data[0] != std::vector<float>(size_t(block), 0.0f);
    }
    // On the heap: ThreadSanitizer forgets a mutex's lock order only when its memory is
    // freed (std::mutex tells it nothing when destroyed), so filters on the stack would hand
    // their lock orders to the next test's filter at shifted addresses, a false cycle.
    std::unique_ptr<Filter> owned;
    Filter& filter;
    CFilterProperties properties;
    IO::TCPIO::Testing::CAudioBlock input, output;
    int block;
    const ITransportInfo* transport = nullptr; // given to every block

    static constexpr bool WatchesLatency = requires(Filter& f) { f.SetLatencyWatch(nullptr); };
    // The values the watch stands for: a send's latency, a receive's latency and sync.
    auto Reported() const
    {
        if constexpr (requires { filter.GetReceiveLatency(); })
            return std::pair<double, bool>(filter.GetReceiveLatency(), filter.IsRemoteSynced());
        else
            return std::pair<double, bool>(filter.GetCurrentLatency(), false);
    }
    std::atomic<uint64_t> latencyWatch{0};
    std::pair<double, bool> reported{};
    uint64_t reportedAt = 0;
    int unannouncedLatencyChanges = 0;
};

// Puts a receive filter on this machine's loopback on a free port, with "Receive" on, and runs
// blocks until its server listens (it starts once a block has run). Returns the port, or a
// value up to 0 when it did not listen within a second or so. Params that the server takes at
// its start are set before.
template <class Receiver>
int ListenOnThisMachine(SFixture<Receiver>& receiver)
{
    receiver.Set(Receiver::ParamScope, Receiver::ScopeLocalMachine);
    receiver.Set(Receiver::ParamPort, 0);
    receiver.Set(Receiver::ParamReceive, 1);
    for (int i = 0; i < 500 && receiver.filter.GetListeningPort() <= 0; ++i)
    {
        receiver.Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return receiver.filter.GetListeningPort();
}

} // namespace Velmo::Audio::DSP::Filters
