#pragma once

#include "Velmo/Core/DynamicVector.h"

namespace Velmo::CoreUtilities
{

// True when the whole text matches the pattern: '*' matches any run of
// characters (an empty one included), '?' exactly one. Both texts end at
// their NUL or at `terminator`. Without `caseSensitive` only A-Z are folded
// to lower case. A null text or pattern counts as "".
bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive, char terminator);

// Builds `out` from `replacement` by putting, between its `separator`-separated
// pieces, the parts of `text` that the separators of `pattern` stood for:
// with '*', pattern in*gain and replacement out*level turn in3gain into
// out3level. Meant for a text that matches the pattern. An empty pattern piece
// captures one character with `oneCharacterForEmptyPiece`, none otherwise.
void RewriteByWildcard(Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy>& out,
                       const char* text, const char* pattern, const char* replacement,
                       char separator, bool oneCharacterForEmptyPiece);

} // namespace Velmo::CoreUtilities
