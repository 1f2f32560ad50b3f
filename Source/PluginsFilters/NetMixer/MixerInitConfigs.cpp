/*
 * Decides with how many channels a processor is started. Both configurations copy the requested
 * record and replace just the two channel counts, with values taken from the processor's own
 * description, so the other settings pass through unchanged.
 */
#include "PluginsFilters/NetMixer/MixerInitConfigs.h"

#include <algorithm>

#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace PluginsFilters
{

using Velmo::Audio::DSP::CAudioInitRecord;
using Velmo::Audio::DSP::IProcessInfo;

CAudioInitRecord CStereoIOAudioInitConfig::AdjustInitConfig(const IProcessInfo& info,
                                                            const CAudioInitRecord& requested) const
{
    CAudioInitRecord result = requested;
    // The requested count plays no part: a processor with 6 inputs gets 2 and one with a single
    // input keeps 1, even if the request says otherwise.
    result.inputsCount = std::min(info.GetInputs().GetCount(), 2);
    result.outputsCount = std::min(info.GetOutputs().GetCount(), 2);
    return result;
}

CStereoIOAudioInitConfig& CStereoIOAudioInitConfig::GetInstance()
{
    static CStereoIOAudioInitConfig instance;
    return instance;
}

CAudioInitRecord CHardWiredInitConfig::AdjustInitConfig(const IProcessInfo& info,
                                                        const CAudioInitRecord& requested) const
{
    CAudioInitRecord result = requested;
    result.inputsCount = info.GetInputs().GetCount();
    result.outputsCount = info.GetOutputs().GetCount();
    return result;
}

CHardWiredInitConfig& CHardWiredInitConfig::GetInstance()
{
    static CHardWiredInitConfig instance;
    return instance;
}

} // namespace PluginsFilters
