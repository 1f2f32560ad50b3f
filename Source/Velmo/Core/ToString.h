#pragma once

#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Core
{

// Flag of ToString: fixed rather than general notation.
constexpr int kToStringFixed = 1;

// Writes `value` as text in the "C" locale (no digit grouping) into `out`;
// `flags` holds kToStringFixed or 0. Defined for the types the framework
// prints this way.
template <typename T>
void ToString(const T& value, TNCDynamicVector<char, CExpGrowthStrategy>& out, bool allowShrink = false,
              int flags = 0);

// Decimal text of an integer.
template <>
void ToString<int>(const int& value, TNCDynamicVector<char, CExpGrowthStrategy>& out, bool allowShrink,
                   int flags);

} // namespace Velmo::Core
