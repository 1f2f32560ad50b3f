#pragma once

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::DataModel::Objects
{

// Readers of the param words of skin attributes. Both compare texts exactly
// (case-sensitive); unknown words give the fallback.

// The param type named by attribute `name`: "boolean" 0, "integer" and
// "enumeration" 1; a missing attribute or any other word gives `defaultType`.
int ReadParamType(const Containers::IConstNamedAttributes& attributes, const char* name, int defaultType);

// The response-curve kind of "response_curve": "log3" 0, "log2" 1, "log1" 2,
// "square_root" 4, "log" 5, "exp" 7, "square" 8, "exp1" 10, "exp2" 11,
// "exp3" 12; a missing attribute or any other word gives 6 (identity).
int ParseResponseCurve(const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::DataModel::Objects
