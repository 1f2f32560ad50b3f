#include "Platform/X11/X11Resources.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Velmo::Platform::X11::Detail
{

unsigned XftDpi(const char* resources)
{
    if (!resources)
        return 0;
    static constexpr char Name[] = "Xft.dpi";
    constexpr size_t NameLength = sizeof(Name) - 1;
    // One entry a line: the name at the line's start (after blanks), blanks, ':', the value.
    for (const char* line = resources; *line;)
    {
        const char* at = line + std::strspn(line, " \t");
        const char* end = std::strchr(line, '\n');
        if (std::strncmp(at, Name, NameLength) == 0)
        {
            at += NameLength;
            at += std::strspn(at, " \t");
            if (*at == ':')
            {
                ++at;
                char* stop = nullptr;
                // Made once, never freed; strtod alone would read "96,5" under a German locale.
                static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
                const double value = cLocale ? strtod_l(at, &stop, cLocale) : 0.0;
                if (stop != at && std::isfinite(value) && value >= 0.5 && value < 1e6)
                    return unsigned(std::lround(value));
                return 0;
            }
        }
        if (!end)
            break;
        line = end + 1;
    }
    return 0;
}

} // namespace Velmo::Platform::X11::Detail
