#include "Velmo/Core/ToString.h"

#include <charconv>

namespace Velmo::Core
{

template <>
void ToString<int>(const int& value, TNCDynamicVector<char, CExpGrowthStrategy>& out, bool allowShrink, int flags)
{
    // An integer has no fractional part, so neither the notation flag nor a
    // precision changes its text; to_chars gives the classic-locale digits.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
    if (result.ec != std::errc())
        return;
    *result.ptr = '\0';
    out.Assign(buffer, allowShrink);
}

} // namespace Velmo::Core
