/*
 * Gives each thread its own nesting count, starting at 0 (inactive).
 */
#include "Velmo/System/ProcessingBlockScope.h"

namespace Velmo::Audio::Plugin
{

thread_local int CProcessingBlockScope::depth = 0;

} // namespace Velmo::Audio::Plugin
