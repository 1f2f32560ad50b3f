/*
 * Puts the calling thread on one shared "C" locale and back.
 */
#include "Velmo/Core/CLocale.h"

namespace Velmo::CoreUtilities
{

locale_t GetCLocale()
{
    // Static initialization runs once, even under concurrent first calls.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

CScopedCLocale::CScopedCLocale() : previous(uselocale(GetCLocale())) {}

CScopedCLocale::~CScopedCLocale()
{
    uselocale(previous);
}

} // namespace Velmo::CoreUtilities
