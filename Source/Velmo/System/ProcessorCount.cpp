#include "Velmo/System/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

namespace Velmo::System
{

int GetProcessorCount()
{
    // The affinity mask is what a container or a taskset really grants; the
    // online count is the fallback when the mask cannot be read.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

} // namespace Velmo::System
