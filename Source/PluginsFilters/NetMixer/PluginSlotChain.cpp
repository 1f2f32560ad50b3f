/*
 * Builds a plugin chain with a given number of slots and returns it as a raw pointer that nothing
 * here keeps. The first call also registers the VST2 and VST3 loaders for the process; the audio
 * file loaders are collected anew for each chain. With a router, the chain's MIDI nodes are
 * appended to the caller's list, so successive chains share one running numbering.
 */
#include "PluginsFilters/NetMixer/PluginSlotChain.h"

#include "PluginsFilters/NetMixer/AudioPlayerLoader.h"
#include "PluginsFilters/NetMixer/MixerInitConfigs.h"

#include <mutex>

#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyLoader.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyLoader.h"

namespace PluginsFilters
{

using namespace Velmo::Audio;

DSP::Filters::CPluginsChainFilter* CreatePluginSlotChain(const DSP::IProcessInfo& processInfo,
                                                         MIDI::CMIDIRouter* router,
                                                         std::vector<MIDI::CMIDIRouterNode*>& slotList, int slots,
                                                         bool lockable)
{
    // The hosting back ends offer their module loaders in every slot from the first chain on.
    static std::once_flag hostingLoaders;
    // Concurrent first callers wait here until the registration has finished, so none builds its
    // chain before it.
    std::call_once(hostingLoaders,
                   []
                   {
                       VSTHost::RegisterVST2ChainLoaders();
                       VST3Host::RegisterVST3ChainLoaders();
                   });
    Velmo::DataModel::Objects::CMTSharedMetadata loaders;
    DSP::AddAudioFileLoader(loaders, "mp3_file_loader");
    DSP::AddAudioFileLoader(loaders, "wav_file_loader");
    DSP::AddAudioFileLoader(loaders, "flac_file_loader");
    const DSP::CAutoAudioIOMapper mapper(1, 1, &CStereoIOAudioInitConfig::GetInstance());

    DSP::Filters::CPluginsChainFilter::Setup setup;
    setup.slotsCount = slots;
    setup.locked = lockable;
    setup.referenceType = true;
    setup.mapper = &mapper;
    setup.extraFactories = &loaders;
    setup.bypassParams = true;
    auto* chain = new DSP::Filters::CPluginsChainFilter(processInfo, setup);
    if (router)
    {
        // The list's size must be read before the loop grows it: with 8 nodes listed and 4 slots,
        // the chain gets 8 and its nodes land at 8 to 11.
        chain->SetMIDIRouter(router, int(slotList.size()));
        for (int i = 0; i < chain->GetSlotsCount(); ++i)
            slotList.push_back(chain->GetMIDINode(i));
    }
    return chain;
}

} // namespace PluginsFilters
