#pragma once

#include "Velmo/Core/CharString.h"

namespace Velmo::CoreUtilities
{

// Walks the pieces of a string between separator characters, forward or
// backward. Every separator ends a piece, so leading, trailing and doubled
// separators give empty tokens ("a;;b;" gives a, "", b, ""). The source is
// not copied and must outlive the tokenizer. One tokenizer belongs to one
// thread.
class CStringTokenizer
{
public:
    using String = Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy>;

    CStringTokenizer(const String& source, char separator);
    // A temporary source would dangle.
    CStringTokenizer(const String&& source, char separator) = delete;

    // Moves to the first token; an empty source is at end at once.
    void First();
    // Moves to the token after the current one (also after walking backward).
    void Next();
    // Moves to the last token; an empty source is at end at once.
    void Last();
    // Moves to the token before the current one (also after walking forward).
    void Previous();

    bool IsAtEnd() const { return atEnd; }
    // The current token; "" at end.
    const Velmo::Core::CCharString& GetToken() const { return token; }

private:
    void StepForward();
    void StepBackward();
    void SetAtEnd();
    // The token becomes the characters strictly between the two indexes.
    void TakeBetween(int before, int after);

    Velmo::Core::CCharString token;
    const String* source;
    char separator;
    // Index of the separator ending the current token going forward, or
    // beginning it going backward.
    int position = 0;
    // 1 forward, -1 backward, 0 at end or not started.
    int direction = 0;
    bool atEnd = false;
};

} // namespace Velmo::CoreUtilities
