/*
 * Emits the readers and writers of lookup table records for the float and double tables, and holds
 * the shared routine that logs a refused record. That routine is not a template, so one compiled
 * copy serves every table type.
 */
#include "Velmo/Math/LookupTableSerializer.h"

#include <cinttypes>
#include <cstdio>
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Serialization
{

namespace Detail
{
// Only reports: it returns nothing, so refusing the record remains the caller's job. The 64-bit
// count lets a stored value beyond int, such as 3000000000, appear unaltered.
void LogRefusedTable(const char* reason, std::int64_t count)
{
    // PRId64 supplies the right length modifier for std::int64_t, whose underlying type differs
    // between platforms.
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "refused stored lookup table (%s; sample count %" PRId64 ")", reason, count);
}
} // namespace Detail

// Writer and reader come in pairs, because TLUTFunction uses the first in Serialize and the second
// in DeSerialize.
template class TLookupTableSerializer<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
template class TLookupTableSerializer<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
template class TLookupTableSerializer<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
template class TLookupTableSerializer<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
template class TLookupTableSerializer<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
template class TLookupTableSerializer<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;
template class TLookupTableDeSerializer<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Serialization
