#pragma once

// How the mixer builds the chain of plug-in slots of each of its strips: four slots (by the
// mixer's choice), lockable slot properties holding reference values, bypass parameters,
// hosted plug-ins limited to stereo, and slots that also accept mp3, wav and flac files as
// Audio Players. Each slot becomes one MIDI endpoint of the mixer's router, numbered in
// creation order across all the chains.

#include <vector>

#include "Velmo/Audio/Plugin/PluginsChainFilter.h"

namespace PluginsFilters
{

// A new chain of `slots` slots on `processInfo`. With a router, its slots take router
// destinations from slotList's current size on, and their nodes are appended to slotList.
Velmo::Audio::DSP::Filters::CPluginsChainFilter* CreatePluginSlotChain(
    const Velmo::Audio::DSP::IProcessInfo& processInfo, Velmo::Audio::MIDI::CMIDIRouter* router,
    std::vector<Velmo::Audio::MIDI::CMIDIRouterNode*>& slotList, int slots, bool lockable);

} // namespace PluginsFilters
