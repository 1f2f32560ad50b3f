/*
 * Passes MIDI events on per block and has no parameters or audio channels of its own.
 */
#include "Velmo/Audio/DSP/Filters/MIDIThruFilter.h"

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace Velmo::Audio::DSP::Filters
{

const IConstFilterProductInfo& CMIDIThruFilter::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("MIDI Thru");
    return info;
}

const IProcessInfo& CMIDIThruFilter::GetProcessInfo() const
{
    static const CProcessInfo info(0, 0);
    return info;
}

void CMIDIThruFilter::ProcessBlock(const CFilterProcessContext& context)
{
    // Either MIDI pointer may be null, so both are tested before they are dereferenced; the events
    // are then dropped.
    if (context.midiInput && context.midiOutput && !bypassed)
        context.midiOutput->ReceiveEvents(*context.midiInput);
}

} // namespace Velmo::Audio::DSP::Filters
