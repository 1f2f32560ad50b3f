#pragma once

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::DataModel::Objects
{

// Reader of a param word of skin attributes. It compares texts exactly
// (case-sensitive); unknown words give the fallback.

// The response-curve kind of "response_curve": "log3" 0, "log2" 1, "log1" 2,
// "square_root" 4, "log" 5, "exp" 7, "square" 8, "exp1" 10, "exp2" 11,
// "exp3" 12; a missing attribute or any other word gives 6 (identity).
int ParseResponseCurve(const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::DataModel::Objects
