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

template <std::size_t N>
bool OneOf(std::string_view word, const std::string_view (&words)[N])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// A block opened after one of these words, or after ')', is code that runs (a function,
// a property accessor, a statement's body); after any other word it holds declarations (a
// namespace, class, interface or enum).
bool OpensCode(std::string_view previousWord, char previous)
{
    static constexpr std::string_view words[] = {"const", "override", "final", "explicit", "property",
                                                 "get",   "set",      "else",  "do",       "try"};
    return previous == ')' || OneOf(previousWord, words);
}

// Words that start a statement which declares nothing that outlives it.
bool StartsPlainStatement(std::string_view word)
{
    static constexpr std::string_view words[] = {"if",    "else",     "for",    "while", "do",  "switch",
                                                 "case",  "default",  "return", "break", "try", "catch",
                                                 "continue"};
    return OneOf(word, words);
}

// One block of code: the tokens of its statements that may have declared variables, and of
// the statement under way.
struct SBlock
{
    bool code = false;
    int declared = 0;
    int pending = 0;
    int brackets = 0;      // () and [] open within the statement
    int statementToken = 0; // index of the next token in the statement
    std::string_view first;  // the statement's first word
    bool declaration = false;
};
} // namespace

SScriptTextShape MeasureScriptText(const char* text, std::size_t length)
{
    SScriptTextShape shape;
    int depth = 0;
    std::vector<SBlock> blocks;
    int live = 0; // declared + pending of the open code blocks
    char previous = 0;
    std::string_view previousWord;

    const auto endStatement = [&](SBlock& block, bool keep) {
        if (keep)
            block.declared += block.pending;
        else
            live -= block.pending;
        block.pending = 0;
        block.statementToken = 0;
        block.first = {};
        block.declaration = false;
    };
    const auto token = [&](char first, std::string_view word) {
        previous = first;
        if (blocks.empty() || !blocks.back().code)
            return;
        SBlock& block = blocks.back();
        if (block.statementToken == 0)
        {
            block.first = word;
            // A type named from the global scope ("::T x;") starts with punctuation.
            block.declaration = word == "const" || word == "auto" || first == ':';
        }
        else if (block.statementToken == 1 && !block.first.empty() && !StartsPlainStatement(block.first))
        {
            // A type and a name, or a type going on (template, handle, array, scope).
            block.declaration = block.declaration || !word.empty() || first == '<' || first == '@' ||
                                first == '[' || first == ':';
        }
        ++block.statementToken;
        ++block.pending;
        shape.liveTokens = std::max(shape.liveTokens, ++live);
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
            const std::string_view word(text + start, k + 1 - start);
            token(c, word);
            previousWord = word;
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
            token(c, {});
        }
        else if (c == '"' || c == '\'')
        {
            ++k;
            while (k < length && text[k] != c)
                k += text[k] == '\\' ? 2 : 1;
            token(c, {});
        }
        else if (c == '{')
        {
            shape.nesting = std::max(shape.nesting, ++depth);
            SBlock block;
            block.code = (!blocks.empty() && blocks.back().code) || OpensCode(word, previous);
            blocks.push_back(block);
            previous = c;
        }
        else if (c == '}')
        {
            depth = std::max(depth - 1, 0);
            previous = c;
            if (blocks.empty())
                continue;
            if (blocks.back().code)
                live -= blocks.back().declared + blocks.back().pending;
            blocks.pop_back();
            // A block ends the statement around it (if, for, while, ...), unless that one is
            // a declaration going on (an initialisation list).
            if (!blocks.empty() && blocks.back().code && !blocks.back().declaration)
                endStatement(blocks.back(), false);
        }
        else
        {
            if (c == '(' || c == '[')
                shape.nesting = std::max(shape.nesting, ++depth);
            else if ((c == ')' || c == ']') && depth > 0)
                --depth;
            token(c, {});
            if (blocks.empty() || !blocks.back().code)
                continue;
            SBlock& block = blocks.back();
            if (c == '(' || c == '[')
                ++block.brackets;
            else if ((c == ')' || c == ']') && block.brackets > 0)
                --block.brackets;
            else if (c == ';' && block.brackets == 0)
                endStatement(block, block.declaration);
            else if (c == ':' && block.brackets == 0 && (block.first == "case" || block.first == "default"))
                endStatement(block, false);
        }
    }
    return shape;
}
} // namespace Velmo::AngelScriptEngine
