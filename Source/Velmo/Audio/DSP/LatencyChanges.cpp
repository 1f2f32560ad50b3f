/*
 * Defines the process-wide counters of latency changes and tells whether a filter announces its
 * own.
 */
#include "Velmo/Audio/DSP/LatencyChanges.h"

#include <atomic>

#include "Velmo/Audio/DSP/Filter.h"

namespace Velmo::Audio::DSP::LatencyChanges
{

std::atomic<uint64_t> Detail::announced{0};
std::atomic<uint64_t> Detail::set{0};

bool IsAnnounced(const IFilter* filter)
{
    // An empty slot has no latency that could change unannounced.
    if (!filter)
        return true;
    const auto* announcer = dynamic_cast<const ILatencyAnnouncer*>(filter);
    return announcer && announcer->AnnouncesLatencyChanges();
}

} // namespace Velmo::Audio::DSP::LatencyChanges
