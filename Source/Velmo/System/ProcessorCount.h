#pragma once

namespace Velmo::System
{

// Number of processors this process may run on (at least 1).
int GetProcessorCount();

} // namespace Velmo::System
