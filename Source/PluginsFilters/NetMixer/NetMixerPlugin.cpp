/*
 * Supplies the mixer's fixed constructor values and the table of channel layouts it announces. The
 * constructor passes the table to the base through SetProcessInfo, and a caller can fetch the same
 * object from the static getter without an instance.
 */
#include "PluginsFilters/NetMixer/NetMixerPlugin.h"

#include "Velmo/Audio/DSP/BusInfo.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace PluginsFilters
{

using namespace Velmo::Audio::DSP;

CNetMixerPlugin::CNetMixerPlugin() : CNetMixer(false, 4, 2)
{
    SetupIOConfigurations();
}

const IProcessInfo& CNetMixerPlugin::GetIOLayouts()
{
    // Initialisation of a function-local static is thread-safe, so concurrent first calls still
    // build one table.
    static const CProcessInfo layouts = []
    {
        const CBusInfo main(2, "Main");
        const CBusInfo sideChain(2, "Side Chain", 2);
        const CBusInfo aux(2, "Aux", 2);
        const CBusInfo mainOnly[] = {main};
        const CBusInfo withSideChain[] = {main, sideChain};
        const CBusInfo withAux[] = {main, aux};
        // Each row's channel counts equal two per listed bus: "Stereo SC" has main plus side
        // chain, 4 in, and main alone, 2 out.
        const CIOConfiguration configurations[] = {
            CIOConfiguration(2, 2, "Stereo", nullptr, nullptr, 1, 1, mainOnly, mainOnly),
            CIOConfiguration(4, 2, "Stereo SC", nullptr, nullptr, 2, 1, withSideChain, mainOnly),
            CIOConfiguration(2, 4, "Stereo Aux", nullptr, nullptr, 1, 2, mainOnly, withAux),
            CIOConfiguration(4, 4, "Stereo Aux SC", nullptr, nullptr, 2, 2, withSideChain, withAux),
        };
        return CProcessInfo(4, configurations, 0);
    }();
    return layouts;
}

void CNetMixerPlugin::SetupIOConfigurations()
{
    SetProcessInfo(GetIOLayouts());
}

} // namespace PluginsFilters
