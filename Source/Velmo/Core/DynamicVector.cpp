#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Core/CLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Velmo::Core::Detail
{
// The process-wide C locale for the *_l conversions and for uselocale.
using CoreUtilities::GetCLocale;

int FormatBounded(char* buffer, int capacity, const char* format, va_list args)
{
    // uselocale switches only the calling thread, so %f prints a '.' whatever the process locale.
    const locale_t cLocale = GetCLocale();
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    const int written = std::vsnprintf(buffer, size_t(capacity), format, args);
    if (cLocale)
        uselocale(previous);
    if (written < 0)
    {
        buffer[0] = 0;
        return 0;
    }
    return written < capacity ? written : capacity - 1;
}

bool ParseDouble(const char* text, double& out)
{
    char* end = nullptr;
    const locale_t cLocale = GetCLocale();
    out = cLocale ? strtod_l(text, &end, cLocale) : std::strtod(text, &end);
    return end != text;
}

} // namespace Velmo::Core::Detail

namespace Velmo::Core
{
template class TNCDynamicVectorBase<char, CExpGrowthStrategy>;
template class TNCDynamicVector<char, CExpGrowthStrategy>;
template class TDynamicVector<char, CExpGrowthStrategy, TMemoryCopier>;
} // namespace Velmo::Core
