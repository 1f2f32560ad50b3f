#pragma once

#include <cstdint>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

class IConstFilterPropertiesVariations;
class ITransportInfo;

// One block handed to IFilter::Process, ProcessSilence and NeedsProcessing. Composites and
// the bypass manager copy it whole and replace single fields for their children. Nothing in
// it is owned. The input vector is writable because a stream's sample read may complete its
// deferred zero-fill; filters do not write into their inputs unless they process in place.
struct CFilterProcessContext
{
    // Null in ProcessSilence calls whose input is known silent.
    Containers::IVector<IAudioStream>* inputs = nullptr;
    Containers::IVector<IAudioStream>* outputs = nullptr;
    // -1 only in the empty context.
    int samplesCount = -1;
    // Start set, end set and ramps of the block's input changes; null when nothing changed.
    const IConstFilterPropertiesVariations* variations = nullptr;
    // Events time-stamped within the block.
    const Containers::IConstVector<MIDI::IConstMIDIEvent>* midiInput = nullptr;
    MIDI::IMIDITarget* midiOutput = nullptr;
    // Collects events meant for the processor's input; passed on unchanged.
    MIDI::IMIDITarget* midiInputTarget = nullptr;
    const ITransportInfo* transport = nullptr;
    // Nonzero asks meters and analysers that measure on request to measure this block.
    int analysisRequested = 0;
    // Passed on unchanged.
    uint8_t reservedByte = 0;
};

// The empty context announces a block without carrying one: samplesCount -1 and no inputs,
// outputs, variations, MIDI or transport (the other fields are not looked at).
inline bool IsEmptyContext(const CFilterProcessContext& context)
{
    return context.samplesCount == -1 && !context.inputs && !context.outputs && !context.variations &&
           !context.midiInput && !context.midiOutput && !context.transport;
}

} // namespace Velmo::Audio::DSP
