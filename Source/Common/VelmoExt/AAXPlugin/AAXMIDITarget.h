#pragma once

// Sends framework MIDI events to a host MIDI node as packets of at most 4 bytes. Made on the
// stack for each use, or kept and pointed at each block's node; without a node nothing is
// taken.

#include "Platform/AAX/AAXInterfaces.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace VelmoExt::AAXPlugin
{

class CAAXMIDITarget : public Velmo::Audio::MIDI::IMIDITarget
{
public:
    explicit CAAXMIDITarget(AAX_IMIDINode* node) : node(node) {}
    void SetNode(AAX_IMIDINode* value) { node = value; }
    bool ReceiveEvent(const Velmo::Audio::MIDI::IConstMIDIEvent& event) override;
    // Stops at the first packet the host refuses.
    bool ReceiveEvents(const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>& events) override;

private:
    AAX_IMIDINode* node;
};

} // namespace VelmoExt::AAXPlugin
