#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"

#include <angelscript.h>

#include <algorithm>
#include <cctype>
#include <string>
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

// When a comment or string literal starts at `k`, the index of its last character; else k - 1.
std::size_t EndOfCommentOrString(const char* text, std::size_t length, std::size_t k)
{
    const char c = text[k];
    if (c == '/' && k + 1 < length && text[k + 1] == '/')
    {
        while (k + 1 < length && text[k + 1] != '\n')
            ++k;
        return k;
    }
    if (c == '/' && k + 1 < length && text[k + 1] == '*')
    {
        k += 2;
        while (k + 1 < length && !(text[k] == '*' && text[k + 1] == '/'))
            ++k;
        return std::min(k + 1, length - 1);
    }
    if (c == '"' && k + 2 < length && text[k + 1] == '"' && text[k + 2] == '"')
    {
        k += 3;
        while (k + 2 < length && !(text[k] == '"' && text[k + 1] == '"' && text[k + 2] == '"'))
            ++k;
        return std::min(k + 2, length - 1);
    }
    if (c == '"' || c == '\'')
    {
        ++k;
        while (k < length && text[k] != c)
            k += text[k] == '\\' ? 2 : 1;
        return std::min(k, length - 1);
    }
    return k - 1;
}

// The word directly after the '#' at `k`.
std::string_view DirectiveAt(const char* text, std::size_t length, std::size_t k)
{
    std::size_t end = k + 1;
    while (end < length && IsWordChar(text[end]))
        ++end;
    return std::string_view(text + k + 1, end - k - 1);
}

// Where the text that "#if" excluded ends (after its matching "#endif"), from `k` on; the
// builder nests "#if"s and excludes to the end when the "#endif" is missing.
std::size_t EndOfExcluded(const char* text, std::size_t length, std::size_t k)
{
    int nested = 0;
    for (; k < length; ++k)
    {
        const std::size_t skipped = EndOfCommentOrString(text, length, k);
        if (skipped + 1 != k)
        {
            k = skipped;
            continue;
        }
        if (text[k] != '#')
            continue;
        const std::string_view directive = DirectiveAt(text, length, k);
        k += directive.size();
        if (directive == "if")
            ++nested;
        else if (directive == "endif" && nested-- == 0)
            return k + 1;
    }
    return length;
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
    int scopeChars = 0; // a block of declarations: what its heading adds to their names
};
// What the measure keeps while it reads a text: the shape so far, the open blocks, and the
// declaration under way outside function bodies.
struct SMeasure
{
    SScriptTextShape shape;
    int depth = 0;
    std::vector<SBlock> blocks;
    int live = 0; // declared + pending of the open code blocks
    char previous = 0;
    std::string_view previousWord;
    // The declaration under way outside function bodies: its characters, and those of the
    // namespaces and classes around it. An initialiser ('=') is not part of it.
    int scopeChars = 0;
    int declarationChars = 0;
    bool declarationGoesOn = true;
    int declarationBrackets = 0;
    // The bracket depth at each open template argument list.
    std::vector<int> angles;

    void EndDeclaration()
    {
        declarationChars = 0;
        declarationGoesOn = true;
    }
    void EndStatement(SBlock& block, bool keep)
    {
        if (keep)
            block.declared += block.pending;
        else
            live -= block.pending;
        block.pending = 0;
        block.statementToken = 0;
        block.first = {};
        block.declaration = false;
    }
    void Token(char first, std::string_view word, std::size_t size)
    {
        previous = first;
        if (blocks.empty() || !blocks.back().code)
        {
            if (declarationGoesOn)
            {
                declarationChars += static_cast<int>(std::min<std::size_t>(size, 1u << 24)) + 1;
                shape.longestDeclaration = std::max(shape.longestDeclaration, scopeChars + declarationChars);
            }
            return;
        }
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
    }
    void CloseAngles(int atDepth)
    {
        while (!angles.empty() && angles.back() >= atDepth)
            angles.pop_back();
    }
    // '{' after `word`: a code block or a scope of declarations opens.
    void OpenBlock(char c, std::string_view word)
    {
        shape.nesting = std::max(shape.nesting, ++depth);
        angles.clear();
        SBlock block;
        block.code = (!blocks.empty() && blocks.back().code) || OpensCode(word, previous);
        if (blocks.empty() || !blocks.back().code)
        {
            if (!block.code)
            {
                block.scopeChars = declarationChars;
                scopeChars += declarationChars;
            }
            EndDeclaration();
            declarationBrackets = 0;
        }
        blocks.push_back(block);
        previous = c;
    }
    void CloseBlock(char c)
    {
        depth = std::max(depth - 1, 0);
        angles.clear();
        previous = c;
        if (blocks.empty())
            return;
        if (blocks.back().code)
            live -= blocks.back().declared + blocks.back().pending;
        scopeChars -= blocks.back().scopeChars;
        blocks.pop_back();
        if (blocks.empty() || !blocks.back().code)
            EndDeclaration();
        // A block ends the statement around it (if, for, while, ...), unless that one is
        // a declaration going on (an initialisation list).
        if (!blocks.empty() && blocks.back().code && !blocks.back().declaration)
            EndStatement(blocks.back(), false);
    }
    // Brackets, operators and separators.
    void Punctuation(const char* text, std::size_t length, std::size_t k, char c, std::string_view word)
    {
        const char next = k + 1 < length ? text[k + 1] : 0;
        if (c == '(' || c == '[')
            shape.nesting = std::max(shape.nesting, ++depth);
        else if ((c == ')' || c == ']') && depth > 0)
            CloseAngles(--depth + 1);
        else if (c == '<' && !word.empty() && next != '<' && next != '=')
        {
            angles.push_back(depth);
            shape.templateNesting = std::max(shape.templateNesting, static_cast<int>(angles.size()));
        }
        else if (c == '>' && next != '=' && !angles.empty())
            angles.pop_back();
        else if (c == ';' || c == '?' || ((c == '&' || c == '|') && next == c))
            CloseAngles(c == ';' ? 0 : depth);
        Token(c, {}, 1);
        if (blocks.empty() || !blocks.back().code)
        {
            if (c == '(' || c == '[')
                ++declarationBrackets;
            else if ((c == ')' || c == ']') && declarationBrackets > 0)
                --declarationBrackets;
            else if (declarationBrackets == 0 && (c == ';' || c == ','))
                EndDeclaration();
            else if (declarationBrackets == 0 && c == '=')
                declarationGoesOn = false;
            return;
        }
        SBlock& block = blocks.back();
        if (c == '(' || c == '[')
            ++block.brackets;
        else if ((c == ')' || c == ']') && block.brackets > 0)
            --block.brackets;
        else if (c == ';' && block.brackets == 0)
            EndStatement(block, block.declaration);
        else if (c == ':' && block.brackets == 0 && (block.first == "case" || block.first == "default"))
            EndStatement(block, false);
    }
};
} // namespace

SScriptTextShape MeasureScriptText(const char* text, std::size_t length, bool preprocessed)
{
    SMeasure m;
    SScriptTextShape& shape = m.shape;
    for (std::size_t k = 0; k < length; ++k)
    {
        const char c = text[k];
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            continue;
        if (c == '/' && k + 1 < length && (text[k + 1] == '/' || text[k + 1] == '*'))
        {
            k = EndOfCommentOrString(text, length, k);
            continue;
        }
        if (IsWordChar(c))
        {
            const std::size_t start = k;
            while (k + 1 < length && IsWordChar(text[k + 1]))
                ++k;
            const std::string_view word(text + start, k + 1 - start);
            if (std::isdigit(static_cast<unsigned char>(c)) == 0)
                shape.longestName = std::max(shape.longestName, static_cast<int>(std::min<std::size_t>(word.size(), 1u << 24)));
            m.Token(c, word, word.size());
            m.previousWord = word;
            continue;
        }
        const std::string_view word = m.previousWord;
        m.previousWord = {};
        if (c == '#' && preprocessed)
        {
            const std::string_view directive = DirectiveAt(text, length, k);
            k = directive == "if" ? EndOfExcluded(text, length, k + 1 + directive.size()) - 1 : k + directive.size();
            continue;
        }
        if (c == '"' || c == '\'')
        {
            const std::size_t end = EndOfCommentOrString(text, length, k);
            m.Token(c, {}, end + 1 - k);
            k = end;
        }
        else if (c == '{')
            m.OpenBlock(c, word);
        else if (c == '}')
            m.CloseBlock(c);
        else
            m.Punctuation(text, length, k, c, word);
    }
    return shape;
}

namespace
{
// The largest stack slot a local variable or temporary may take, in the library's 4-byte
// units: a handle, a double, or the largest value type registered.
int LargestSlotDwords(AngelScript::asIScriptEngine* engine)
{
    int largest = 2;
    for (AngelScript::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
    {
        const AngelScript::asITypeInfo* type = engine->GetObjectTypeByIndex(i);
        if (type != nullptr && (type->GetFlags() & AngelScript::asOBJ_VALUE) != 0)
            largest = std::max(largest, static_cast<int>((type->GetSize() + 3) / 4));
    }
    return largest;
}
} // namespace

bool CheckScriptText(AngelScript::asIScriptEngine* engine, const char* section, const char* text, std::size_t length,
                     bool preprocessed)
{
    using Limits = SScriptTextLimits;
    const SScriptTextShape shape = MeasureScriptText(text, length, preprocessed);
    std::string message;
    const int maxLiveTokens = Limits::MaxFrameDwords / LargestSlotDwords(engine);
    if (shape.nesting > Limits::MaxNesting)
        message = "Brackets nest deeper than " + std::to_string(Limits::MaxNesting) + " levels";
    else if (shape.liveTokens > maxLiveTokens)
        message = "A function body is too long: more than " + std::to_string(maxLiveTokens) +
                  " tokens in its open blocks";
    else if (shape.longestName > Limits::MaxNameChars)
        message = "A name is too long: more than " + std::to_string(Limits::MaxNameChars) + " characters";
    else if (shape.templateNesting > Limits::MaxTemplateNesting)
        message = "Template types nest deeper than " + std::to_string(Limits::MaxTemplateNesting) + " levels";
    else if (shape.longestDeclaration > Limits::MaxDeclarationChars)
        message = "A declaration is too long: more than " + std::to_string(Limits::MaxDeclarationChars) +
                  " characters with the names around it";
    else
        return true;
    engine->WriteMessage(section != nullptr ? section : "", 0, 0, AngelScript::asMSGTYPE_ERROR, message.c_str());
    return false;
}
} // namespace Velmo::AngelScriptEngine
