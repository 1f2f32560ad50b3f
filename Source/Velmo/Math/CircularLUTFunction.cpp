/*
 * Holds the compiled code of the circular lookup-table function for four table types, so units
 * that include the header link to these instances instead of generating their own. A static
 * factory is instantiated for each of them under IFunction. The logging helper is an ordinary
 * function, which keeps the log headers out of the template's header.
 */
#include "Velmo/Math/CircularLUTFunction.h"

#include <cstdio>

#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Math
{

namespace Detail
{
// DeSerialize calls this just before it returns false, with nothing stored yet. A value missing
// from the stream shows the object's current one. For example, count 8, table count 8 and offset 8
// is refused, as the last valid offset is 7.
void LogRefusedCircularRecord(std::int32_t count, std::int32_t tableCount, std::int32_t offset,
                              std::int32_t currentIndex, std::int32_t limit)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "refused stored circular lookup-table function (count %d, table count %d, offset %d, "
        "currentIndex %d, limit %d)", count, tableCount, offset, currentIndex, limit);
}
} // namespace Detail

// Each table type here needs its own class id specialization, as the primary template has no
// definition.
template class TCircularLUTFunction<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
template class TCircularLUTFunction<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
template class TCircularLUTFunction<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
template class TCircularLUTFunction<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TCircularLUTFunction<Velmo::Core::TLookupTable<float, Velmo::Core::TNearestInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TCircularLUTFunction<Velmo::Core::TLookupTable<float, Velmo::Core::TLinearInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TCircularLUTFunction<
        Velmo::Core::TLookupTable<float, Velmo::Core::TConstrainedSplineInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TCircularLUTFunction<
        Velmo::Core::TLookupTable<double, Velmo::Core::TConstrainedSplineInterpolator<double, double>>>,
    Velmo::Math::IFunction>;
