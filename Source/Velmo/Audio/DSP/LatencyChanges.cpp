#include "Velmo/Audio/DSP/LatencyChanges.h"

#include <atomic>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"

namespace Velmo::Audio::DSP::LatencyChanges
{

std::atomic<uint64_t> Detail::announced{0};

bool IsAnnounced(const IFilter* filter)
{
    if (!filter)
        return true;
    if (const auto* core = dynamic_cast<const CBaseCoreDSPFilter*>(filter))
        return core->AnnouncesLatencyChanges();
    return dynamic_cast<const CFilterChain*>(filter) || dynamic_cast<const CFilterParallelizer*>(filter);
}

} // namespace Velmo::Audio::DSP::LatencyChanges
