#pragma once

#include "Velmo/Core/DynamicVector.h"

namespace Velmo::CoreUtilities
{

// Shortens `name` to at most `maxLength` characters for places with a fixed
// size (names handed to a host): spaces go first, from the right; then, word
// by word, punctuation other than parentheses (only with
// `removePunctuation`), inner lower-case vowels, the second of doubled
// characters and finally lower-case letters, keeping each word's first
// character. What still does not fit is cut off. Names shorter than
// `maxLength` come back unchanged.
void AbbreviateName(Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy>& out,
                    const char* name, int maxLength, bool removePunctuation);

} // namespace Velmo::CoreUtilities
