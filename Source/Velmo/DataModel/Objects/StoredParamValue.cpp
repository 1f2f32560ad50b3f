/*
 * Checks a stored number against its descriptor: finite values are clamped, others give way to the
 * default, which is returned without clamping.
 */
#include "Velmo/DataModel/Objects/StoredParamValue.h"

#include <cmath>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::DataModel::Objects
{

double StoredParamValue(const IConstParamInfo& info, double value)
{
    // Must come before the clamping: NaN fails both comparisons below and would come out as the
    // maximum.
    if (!std::isfinite(value))
    {
        const char* name = info.GetName();
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "Stored value %g of parameter \"%s\" is not a number; default used", value,
                                     name ? name : "");
        return info.GetDefault();
    }
    const double low = info.GetMin();
    const double high = info.GetMax();
    const double raised = value < low ? low : value;
    return raised < high ? raised : high;
}

} // namespace Velmo::DataModel::Objects
