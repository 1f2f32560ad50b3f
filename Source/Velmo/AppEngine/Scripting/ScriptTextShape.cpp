#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"

#include <angelscript.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    int nameChars = 0;  // a namespace or class: its name and "::" in the scope of what it holds
};
// One open list of () or [], or the barrier of a block inside one.
struct SList
{
    int commas = 0;
    bool any = false;
    bool barrier = false;
};
// Words after which a name opens a scope of names.
bool NamesAScope(std::string_view word)
{
    static constexpr std::string_view words[] = {"namespace", "class", "interface", "enum"};
    return OneOf(word, words);
}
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
    int declarationNames = 0;
    // The bracket depth at each open template argument list.
    std::vector<int> angles;
    // The outermost template argument list while it reads as a type: its characters and names.
    bool span = false;
    int spanChars = 0;
    int spanNames = 0;
    int arrayBase = 0; // the type a run of "[]" follows
    int arrayNames = 0;
    int arrayRun = 0; // what the run adds
    // The scope chain being written ("a::b::"), and the heading of a block of names.
    int chain = 0;
    bool inChain = false;
    bool heading = false;
    int headingChars = 0;
    int blockScope = 0; // the names of the namespace and class blocks open
    std::vector<SList> lists;
    char beforePrevious = 0;

    void EndDeclaration()
    {
        declarationChars = 0;
        declarationNames = 0;
        declarationGoesOn = true;
    }
    // A name (`word`), extending the scope chain before it.
    void Name(std::string_view word, std::string_view before)
    {
        const int size = static_cast<int>(std::min<std::size_t>(word.size(), 1u << 24));
        if (inChain)
        {
            shape.longestScope = std::max(shape.longestScope, chain - 2);
            chain += size;
        }
        else
            chain = size;
        if (inChain && heading)
            headingChars = chain;
        else if (NamesAScope(before))
        {
            heading = true;
            headingChars = size;
        }
        else
            heading = false;
        inChain = false;
    }
    // Every token: the template argument list, run of "[]" and list it belongs to.
    void Follow(char first, std::string_view word, std::size_t size)
    {
        if (span && !angles.empty())
        {
            const bool typeToken = (!word.empty() && std::isdigit(static_cast<unsigned char>(first)) == 0) ||
                                   std::string_view(":<>@,[]&").find(first) != std::string_view::npos;
            if (typeToken)
            {
                spanChars += static_cast<int>(std::min<std::size_t>(size, 1u << 24));
                spanNames += word.empty() ? 0 : 1;
            }
            else
                span = false;
        }
        if (first != '[' && first != ']')
            arrayRun = 0;
        if (!lists.empty() && !lists.back().barrier && first != '(' && first != '[')
            lists.back().any = true;
        beforePrevious = previous;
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
        Follow(first, word, size);
        previous = first;
        if (blocks.empty() || !blocks.back().code)
        {
            if (declarationGoesOn)
            {
                declarationChars += static_cast<int>(std::min<std::size_t>(size, 1u << 24)) + 1;
                shape.longestDeclaration = std::max(shape.longestDeclaration, scopeChars + declarationChars);
                if (!word.empty() && std::isdigit(static_cast<unsigned char>(first)) == 0)
                    shape.mostDeclarationNames = std::max(shape.mostDeclarationNames, ++declarationNames);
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
        if (angles.empty())
            span = false;
    }
    void OpenList(bool barrier)
    {
        if (!lists.empty() && !lists.back().barrier)
            lists.back().any = true;
        lists.push_back(SList{0, false, barrier});
    }
    void CloseList(bool barrier)
    {
        while (!lists.empty())
        {
            const SList list = lists.back();
            if (list.barrier && !barrier)
                return; // a bracket closed that the block did not open
            lists.pop_back();
            if (list.barrier == barrier)
            {
                if (list.any)
                    shape.mostListItems = std::max(shape.mostListItems, list.commas + 1);
                return;
            }
        }
    }
    // '{' after `word`: a code block or a scope of declarations opens.
    void OpenBlock(char c, std::string_view word)
    {
        shape.nesting = std::max(shape.nesting, ++depth);
        CloseAngles(0);
        OpenList(true);
        SBlock block;
        block.code = (!blocks.empty() && blocks.back().code) || OpensCode(word, previous);
        if (blocks.empty() || !blocks.back().code)
        {
            if (!block.code)
            {
                block.scopeChars = declarationChars;
                scopeChars += declarationChars;
                block.nameChars = headingChars > 0 ? headingChars + 2 : 0;
                blockScope += block.nameChars;
                shape.longestScope = std::max(shape.longestScope, blockScope);
            }
            EndDeclaration();
            declarationBrackets = 0;
        }
        blocks.push_back(block);
        previous = c;
        heading = false;
        headingChars = 0;
        inChain = false;
    }
    void CloseBlock(char c)
    {
        depth = std::max(depth - 1, 0);
        CloseAngles(0);
        CloseList(true);
        previous = c;
        inChain = false;
        if (blocks.empty())
            return;
        if (blocks.back().code)
            live -= blocks.back().declared + blocks.back().pending;
        scopeChars -= blocks.back().scopeChars;
        blockScope -= blocks.back().nameChars;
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
        const char before = k > 0 ? text[k - 1] : 0;
        const bool scopeOperator = c == ':' && (next == ':' || before == ':');
        if (c == ':' && next == ':')
        {
            chain = IsWordChar(previous) && !inChain ? chain + 2 : 2;
            inChain = true;
        }
        else if (!scopeOperator)
        {
            inChain = false;
            heading = false;
        }
        if (c == ':' && !scopeOperator && IsWordChar(previous) && (beforePrevious == '(' || beforePrevious == ',') &&
            !lists.empty() && !lists.back().barrier)
            shape.namedArguments = true;
        if (c == '[' && next == ']')
        {
            if (arrayRun == 0)
            {
                const bool afterTemplate = previous == '>';
                arrayBase = afterTemplate ? spanChars + 1 : chain;
                arrayNames = afterTemplate ? spanNames : 1;
            }
            arrayRun += 7;
            shape.longestTemplate = std::max(shape.longestTemplate, arrayBase + arrayRun);
            shape.mostTemplateNames = std::max(shape.mostTemplateNames, arrayNames);
        }
        if (c == '(' || c == '[')
        {
            shape.nesting = std::max(shape.nesting, ++depth);
            OpenList(false);
        }
        else if ((c == ')' || c == ']') && depth > 0)
        {
            CloseAngles(--depth + 1);
            CloseList(false);
        }
        else if (c == ',' && !lists.empty() && !lists.back().barrier)
            ++lists.back().commas;
        else if (c == ';')
            headingChars = 0;
        if (c == '<' && !word.empty() && next != '<' && next != '=')
        {
            if (angles.empty())
            {
                span = true;
                spanChars = static_cast<int>(std::min<std::size_t>(word.size(), 1u << 24));
                spanNames = 1;
            }
            angles.push_back(depth);
            shape.templateNesting = std::max(shape.templateNesting, static_cast<int>(angles.size()));
        }
        else if (c == '>' && next != '=' && !angles.empty())
        {
            angles.pop_back();
            if (angles.empty() && span)
            {
                shape.longestTemplate = std::max(shape.longestTemplate, spanChars + 1);
                shape.mostTemplateNames = std::max(shape.mostTemplateNames, spanNames);
                span = false;
            }
        }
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
            {
                shape.longestName = std::max(shape.longestName, static_cast<int>(std::min<std::size_t>(word.size(), 1u << 24)));
                m.Name(word, m.previousWord);
            }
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

// The longest name of a registered type with its namespace: the skin's model registers
// classes named by the skin.
int LongestRegisteredType(AngelScript::asIScriptEngine* engine)
{
    std::size_t longest = SScriptTextLimits::InterfaceTypeChars;
    auto measure = [&longest](const AngelScript::asITypeInfo* type) {
        if (type == nullptr || type->GetName() == nullptr)
            return;
        const char* space = type->GetNamespace();
        const std::size_t scope = space != nullptr && *space != 0 ? std::strlen(space) + 2 : 0;
        longest = std::max(longest, scope + std::strlen(type->GetName()));
    };
    for (AngelScript::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        measure(engine->GetObjectTypeByIndex(i));
    for (AngelScript::asUINT i = 0; i < engine->GetEnumCount(); ++i)
        measure(engine->GetEnumByIndex(i));
    for (AngelScript::asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
        measure(engine->GetFuncdefByIndex(i));
    for (AngelScript::asUINT i = 0; i < engine->GetTypedefCount(); ++i)
        measure(engine->GetTypedefByIndex(i));
    return static_cast<int>(std::min<std::size_t>(longest, 1 << 20));
}
} // namespace

SScriptMessageParts EstimateMessageParts(const SScriptTextShape& shape, int interfaceTypeChars)
{
    using Limits = SScriptTextLimits;
    // Sums of measures past the int range are past every limit as well.
    auto clamp = [](int64_t value) { return static_cast<int>(std::min<int64_t>(value, 1 << 30)); };
    const int64_t scope = shape.longestScope + 2;
    const int64_t name = shape.longestName;
    // A type: one of the interface, a name in its scope, or a template or array written out
    // with every name in it given its scope.
    const int64_t type = std::max<int64_t>({interfaceTypeChars, scope + name,
                                            shape.longestTemplate + shape.mostTemplateNames * scope}) +
                         Limits::TypeDecorationChars;
    SScriptMessageParts parts;
    parts.type = clamp(type);
    // A declaration as written (its parameters' names and default values included), with
    // every name in it given its scope: the library writes "&in" and templates no longer.
    parts.declaration = clamp(shape.longestDeclaration + shape.mostDeclarationNames * scope);
    // A call: "Object::name(" or "scope::name(", each argument's type (or a method's
    // "Object::name", or "name: " before it), ") const".
    const int64_t argument = std::max(type, 2 * name + 2) + 2 + (shape.namedArguments ? name + 2 : 0);
    parts.call = clamp(std::max(scope, name + 2) + name + 1 + shape.mostListItems * argument + 7);
    return parts;
}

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
    else if (shape.longestScope > Limits::MaxScopeChars)
        message = "A scope is too long: more than " + std::to_string(Limits::MaxScopeChars) +
                  " characters of names and \"::\"";
    else if (const SScriptMessageParts parts = EstimateMessageParts(shape, LongestRegisteredType(engine)); parts.type > Limits::MaxMessageTypeChars)
        message = "A type is too long to report: up to " + std::to_string(parts.type) + " characters (at most " +
                  std::to_string(Limits::MaxMessageTypeChars) + ") with its scopes and templates";
    else if (parts.declaration > Limits::MaxSignatureChars)
        message = "A declaration is too long to report: up to " + std::to_string(parts.declaration) +
                  " characters (at most " + std::to_string(Limits::MaxSignatureChars) + ") with the scopes of its names";
    else if (parts.call > Limits::MaxCallChars)
        message = "A call is too long to report: " + std::to_string(shape.mostListItems) + " arguments of up to " +
                  std::to_string(parts.type) + " characters each (" + std::to_string(parts.call) +
                  " characters in all, at most " + std::to_string(Limits::MaxCallChars) + ")";
    else
        return true;
    engine->WriteMessage(section != nullptr ? section : "", 0, 0, AngelScript::asMSGTYPE_ERROR, message.c_str());
    return false;
}
} // namespace Velmo::AngelScriptEngine
