/*
 * Shortens a name in stages that share one counter, the number of characters still to remove. If
 * dropping spaces alone is enough, a copy of the text loses its rightmost ones and the work ends
 * there. Otherwise the text is split into words without their spaces, and the removal passes run
 * over them in a fixed order until the counter reaches zero. The words are then joined, and
 * whatever the counter still holds is cut from the end.
 */
#include "Velmo/CoreUtilities/AbbreviateName.h"

#include "Velmo/Core/CLocale.h"

#include <cstring>
#include <ctype.h>
#include <string>
#include <vector>

namespace Velmo::CoreUtilities
{

namespace
{

bool IsLower(char c)
{
    // The cast keeps negative char values out of islower_l, whose argument must be an unsigned
    // char value or EOF.
    return islower_l(static_cast<unsigned char>(c), GetCLocale()) != 0;
}

bool IsRemovablePunctuation(char c)
{
    return c != '(' && c != ')' && ispunct_l(static_cast<unsigned char>(c), GetCLocale()) != 0;
}

bool IsVowel(char c)
{
    // strchr also finds the terminating zero of the list, so '\0' has to be ruled out separately.
    return std::strchr("aeiouy", c) != nullptr && c != '\0';
}

// One removal pass: words first to last, each scanned from its last
// character toward `firstIndex`; stops as soon as nothing more must go.
template <typename Removable>
void RemovePass(std::vector<std::string>& words, int& excess, int firstIndex, Removable removable)
{
    for (std::string& word : words)
    {
        // Going backward, an erase shifts only characters already visited, so the next index stays
        // correct.
        for (int i = static_cast<int>(word.size()) - 1; i >= firstIndex && excess > 0; --i)
        {
            if (removable(word, i))
            {
                word.erase(static_cast<size_t>(i), 1);
                --excess;
            }
        }
        if (excess <= 0)
            return;
    }
}

} // namespace

void AbbreviateName(Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy>& out,
                    const char* name, int maxLength, bool removePunctuation)
{
    const std::string text = name ? name : "";
    const int length = static_cast<int>(text.size());
    if (length < maxLength)
    {
        out.Assign(text.c_str());
        return;
    }

    int spaces = 0;
    for (char c : text)
        spaces += c == ' ';
    // Counts every space as gone: "Filter Cutoff" with a limit of 8 gives 13 - 8 - 1 = 4, and
    // losing four vowels makes it "FltrCtff".
    int excess = length - maxLength - spaces;

    if (excess <= 0)
    {
        // Dropping spaces is enough: the rightmost ones go first.
        std::string result = text;
        int toDrop = length - maxLength;
        for (int i = length - 1; i >= 0 && toDrop > 0; --i)
        {
            if (result[static_cast<size_t>(i)] == ' ')
            {
                result.erase(static_cast<size_t>(i), 1);
                --toDrop;
            }
        }
        out.Assign(result.c_str());
        return;
    }

    std::vector<std::string> words;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    auto isLowerOrPunctuation = [removePunctuation](char c) {
        return IsLower(c) || (removePunctuation && IsRemovablePunctuation(c));
    };

    // Starting at index 0 lets leading punctuation go too, which can leave a word empty; the later
    // loops then skip that word.
    if (removePunctuation)
        RemovePass(words, excess, 0, [](const std::string& w, int i) { return IsRemovablePunctuation(w[i]); });
    RemovePass(words, excess, 1, [](const std::string& w, int i) { return IsVowel(w[i]); });
    // The scan must stop at index 1 because the test reads the character before i.
    RemovePass(words, excess, 1, [&](const std::string& w, int i) {
        return w[i] == w[i - 1] && isLowerOrPunctuation(w[i]);
    });
    // Inner characters first (second-to-last back to the second), then the last.
    for (std::string& word : words)
    {
        const int last = static_cast<int>(word.size()) - 1;
        for (int i = last - 1; i >= 1 && excess > 0; --i)
        {
            if (isLowerOrPunctuation(word[i]))
            {
                word.erase(static_cast<size_t>(i), 1);
                --excess;
            }
        }
        const int newLast = static_cast<int>(word.size()) - 1;
        if (newLast >= 1 && excess > 0 && isLowerOrPunctuation(word[newLast]))
        {
            word.pop_back();
            --excess;
        }
        if (excess <= 0)
            break;
    }

    std::string result;
    for (const std::string& word : words)
        result += word;
    // Capitals and digits survive the passes: "ABCDEF" with a limit of 4 still has an excess of 2
    // here and becomes "ABCD".
    if (excess > 0)
        result.resize(result.size() > static_cast<size_t>(excess) ? result.size() - excess : 0);
    out.Assign(result.c_str());
}

} // namespace Velmo::CoreUtilities
