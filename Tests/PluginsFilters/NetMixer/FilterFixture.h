#pragma once

// A network filter under test: initialised at a rate for blocks of a size, with its params
// set one at a time and its stereo blocks run by hand.

#include <memory>
#include <vector>

#include "AudioBlock.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::DSP::Filters
{

using MIDIEvents = Containers::IConstVector<MIDI::IConstMIDIEvent>;

template <class Filter>
struct SFixture
{
    template <class... Args>
    SFixture(double rate, int block, Args... args)
        : owned(std::make_unique<Filter>(args...)), filter(*owned), input(2, block), output(2, block), block(block)
    {
        CFilterInitConfig config;
        config.maxBlockSize = block;
        filter.Init(rate, config);
        properties.SetToDefaults(filter);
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
};

} // namespace Velmo::Audio::DSP::Filters
