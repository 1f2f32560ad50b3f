/*
 * Matches a text against a wildcard pattern and, separately, builds a new text from the parts that
 * a pattern's separators covered. The matcher remembers only the latest '*' to fall back on, so it
 * needs no recursion or allocation. The rewriter walks pattern and replacement in step with two
 * tokenizers and searches the text for the non-empty pattern pieces; it does not call the matcher,
 * so checking the match first is up to the caller.
 */
#include "Velmo/CoreUtilities/Wildcard.h"

#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/CoreUtilities/StringTokenizer.h"

#include <algorithm>

#include <cstring>

namespace Velmo::CoreUtilities
{

bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive, char terminator)
{
    const char* t = text ? text : "";
    const char* p = pattern ? pattern : "";
    auto ends = [terminator](char c) { return c == '\0' || c == terminator; };
    auto fold = [caseSensitive](char c) {
        return !caseSensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };

    // `star`: pattern position just after the last '*' seen; `restart`: the
    // text position where that '*' started to absorb characters.
    const char* star = nullptr;
    const char* restart = nullptr;
    for (;;)
    {
        const char tc = *t;
        const char pc = *p;
        if (!ends(tc))
        {
            if (!ends(pc) && (pc == '?' || fold(pc) == fold(tc)))
            {
                ++t;
                ++p;
            }
            else if (!ends(pc) && pc == '*')
            {
                if (ends(p[1]))
                    return true;
                star = p + 1;
                restart = t;
                ++p;
            }
            else if (star == nullptr)
            {
                return false;
            }
            else
            {
                // The mismatched character may itself begin the part after the '*': with "aab"
                // against "*ab", the second 'a' is taken as the new first one and the match goes
                // on.
                if (p != star)
                {
                    p = star;
                    if (fold(tc) == fold(*star))
                        ++p;
                }
                ++t;
            }
        }
        else if (ends(pc))
        {
            return true;
        }
        else if (pc == '?')
        {
            return false;
        }
        else if (pc == '*')
        {
            ++p;
        }
        else
        {
            // The resume above can skip a valid start. For "aaab" against "*aab" it does, the text
            // runs out, and the scan is repeated from restart, which then moves on by one, until
            // the start at index 1 matches. A restart at the end of the text leaves nothing to
            // try.
            if (star == nullptr || ends(*restart))
                return false;
            t = restart;
            p = star;
            ++restart;
        }
    }
}

void RewriteByWildcard(Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy>& out,
                       const char* text, const char* pattern, const char* replacement,
                       char separator, bool oneCharacterForEmptyPiece)
{
    using Velmo::Core::CCharString;

    out.Assign("");
    const CCharString patternString(pattern);
    const CCharString replacementString(replacement);
    CStringTokenizer patternPieces(patternString, separator);
    CStringTokenizer replacementPieces(replacementString, separator);
    patternPieces.First();
    replacementPieces.First();

    auto appendRemainingReplacement = [&]() {
        for (; !replacementPieces.IsAtEnd(); replacementPieces.Next())
            out.Append(replacementPieces.GetToken());
    };

    if (patternPieces.IsAtEnd())
    {
        appendRemainingReplacement();
        return;
    }

    const int textLength = StringLength(text);
    const CCharString& firstPiece = patternPieces.GetToken();
    // firstPiece refers to the tokenizer's own token, so its length has to be taken before Next
    // replaces that token.
    int pos = FindString(text, firstPiece.GetCString(), 0) + firstPiece.GetLength();
    patternPieces.Next();

    for (;;)
    {
        if (patternPieces.IsAtEnd())
        {
            appendRemainingReplacement();
            return;
        }
        if (replacementPieces.IsAtEnd())
            return;
        out.Append(replacementPieces.GetToken());

        const CCharString& piece = patternPieces.GetToken();
        int captureEnd;
        if (!piece.IsEmpty())
        {
            // pos is -1 for an empty text with an empty first piece, while FindString needs a
            // start of at least 0.
            captureEnd = FindString(text, piece.GetCString(), std::max(pos, 0));
        }
        else if (oneCharacterForEmptyPiece)
        {
            captureEnd = pos + 1;
        }
        else
        {
            // Between two adjacent separators nothing is captured and pos stays. An empty piece
            // that closes the pattern captures the rest: "in*" takes "3" from "in3".
            patternPieces.Next();
            if (!patternPieces.IsAtEnd())
            {
                replacementPieces.Next();
                continue;
            }
            captureEnd = textLength;
        }

        // Bounded by the text even when it does not match the pattern.
        if (pos >= 0 && captureEnd > pos && captureEnd <= textLength)
            out.Append(text + pos, captureEnd - pos);
        // For in*gain and in3gain, pos goes from 2 to 3 + 4 = 7, just behind "gain".
        pos = captureEnd + patternPieces.GetToken().GetLength();
        patternPieces.Next();
        replacementPieces.Next();
    }
}

} // namespace Velmo::CoreUtilities
