/*
 * Turns a blend word into its operator code by searching a table whose index is the code.
 */
#include "Velmo/AppEngine/SkinUI/Elements/GraphicsValueTables.h"

#include <cstring>
#include <string>

#include "Velmo/Containers/NamedAttributes.h"

namespace Velmo::AppEngine::SkinUI
{

int ParseCompositingOperator(const char* text)
{
    // Code 13 (saturate) has no word.
    static const char* const names[] = {"clear",    "src",       "src_over",    "src_in",      "src_out",
                                        "src_atop", "dst",       "dst_over",    "dst_in",      "dst_out",
                                        "dst_atop", "xor",       "plus",        nullptr,       "multiply",
                                        "screen",   "overlay",   "darken",      "lighten",     "color_dodge",
                                        "color_burn", "hard_light", "soft_light", "difference", "exclusion",
                                        "hue",      "saturation", "color",      "value"};
    // Position is meaning here: the null entry at 13 keeps "multiply" at 14, so a word moved or
    // inserted shifts the codes after it. Null entries must be skipped before strcmp. "xor"
    // returns 11, while "XOR" matches nothing and falls through to 2.
    if (text != nullptr)
        for (int code = 0; code < static_cast<int>(sizeof names / sizeof names[0]); ++code)
            if (names[code] != nullptr && std::strcmp(names[code], text) == 0)
                return code;
    return 2;
}

} // namespace Velmo::AppEngine::SkinUI
