#pragma once

#include <clocale>
#include <locale.h>

namespace Velmo::CoreUtilities
{

// The "C" locale, created once for the process and never freed. Numbers are
// parsed and printed through it (strtod_l, uselocale around printf) so that
// neither the process locale nor other threads are affected.
locale_t GetCLocale();

// Switches the calling thread to the "C" locale for the lifetime of the
// object and restores the previous thread locale afterwards.
class CScopedCLocale
{
public:
    CScopedCLocale();
    ~CScopedCLocale();
    CScopedCLocale(const CScopedCLocale&) = delete;
    CScopedCLocale& operator=(const CScopedCLocale&) = delete;

private:
    locale_t previous;
};

} // namespace Velmo::CoreUtilities
