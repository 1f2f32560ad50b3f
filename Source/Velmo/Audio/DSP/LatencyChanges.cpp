#include "Velmo/Audio/DSP/LatencyChanges.h"

#include <atomic>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"

namespace Velmo::Audio::DSP::LatencyChanges
{

namespace
{
std::atomic<uint64_t> latencyChangesAnnounced{0};
}

void Announce() noexcept
{
    latencyChangesAnnounced.fetch_add(1, std::memory_order_release);
}

uint64_t Count() noexcept
{
    return latencyChangesAnnounced.load(std::memory_order_acquire);
}

bool IsAnnounced(const IFilter* filter)
{
    if (!filter)
        return true;
    if (const auto* core = dynamic_cast<const CBaseCoreDSPFilter*>(filter))
        return core->AnnouncesLatencyChanges();
    return dynamic_cast<const CFilterChain*>(filter) || dynamic_cast<const CFilterParallelizer*>(filter);
}

} // namespace Velmo::Audio::DSP::LatencyChanges
