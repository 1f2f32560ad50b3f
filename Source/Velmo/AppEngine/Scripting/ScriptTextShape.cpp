#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace Velmo::AngelScriptEngine
{
namespace
{
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A block opened after one of these words, or after ')', is code that runs (a function,
// a property accessor, a statement's body); after any other word it holds declarations (a
// namespace, class, interface or enum).
bool OpensCode(std::string_view previousWord, char previous)
{
    if (previous == ')')
        return true;
    static constexpr std::string_view words[] = {"const", "override", "final", "explicit", "property",
                                                 "get",   "set",      "else",  "do",       "try"};
    return std::find(std::begin(words), std::end(words), previousWord) != std::end(words);
}

struct SBlock
{
    bool code;
    int tokens;
};
} // namespace

SScriptTextShape MeasureScriptText(const char* text, std::size_t length)
{
    SScriptTextShape shape;
    int depth = 0;
    std::vector<SBlock> blocks;
    int live = 0;         // tokens of the open code blocks
    char previous = 0;    // the last token's first character
    std::string_view previousWord;
    const auto token = [&](char first) {
        previous = first;
        if (!blocks.empty() && blocks.back().code)
        {
            ++blocks.back().tokens;
            shape.liveTokens = std::max(shape.liveTokens, ++live);
        }
    };
    for (std::size_t k = 0; k < length; ++k)
    {
        const char c = text[k];
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            continue;
        if (c == '/' && k + 1 < length && text[k + 1] == '/')
        {
            while (k < length && text[k] != '\n')
                ++k;
            continue;
        }
        if (c == '/' && k + 1 < length && text[k + 1] == '*')
        {
            k += 2;
            while (k + 1 < length && !(text[k] == '*' && text[k + 1] == '/'))
                ++k;
            ++k;
            continue;
        }
        if (IsWordChar(c))
        {
            const std::size_t start = k;
            while (k + 1 < length && IsWordChar(text[k + 1]))
                ++k;
            token(c);
            previousWord = std::string_view(text + start, k + 1 - start);
            continue;
        }
        const std::string_view word = previousWord;
        previousWord = {};
        if (c == '"' && k + 2 < length && text[k + 1] == '"' && text[k + 2] == '"')
        {
            k += 3;
            while (k + 2 < length && !(text[k] == '"' && text[k + 1] == '"' && text[k + 2] == '"'))
                ++k;
            k += 2;
            token(c);
        }
        else if (c == '"' || c == '\'')
        {
            ++k;
            while (k < length && text[k] != c)
                k += text[k] == '\\' ? 2 : 1;
            token(c);
        }
        else if (c == '{')
        {
            shape.nesting = std::max(shape.nesting, ++depth);
            const bool code = (!blocks.empty() && blocks.back().code) || OpensCode(word, previous);
            previous = c; // braces take no slot
            blocks.push_back({code, 0});
        }
        else if (c == '}')
        {
            depth = std::max(depth - 1, 0);
            if (!blocks.empty())
            {
                if (blocks.back().code)
                    live -= blocks.back().tokens;
                blocks.pop_back();
            }
            previous = c;
        }
        else
        {
            if (c == '(' || c == '[')
                shape.nesting = std::max(shape.nesting, ++depth);
            else if ((c == ')' || c == ']') && depth > 0)
                --depth;
            token(c);
        }
    }
    return shape;
}
} // namespace Velmo::AngelScriptEngine
