#pragma once

#include <cstddef>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{
// What script text asks of the script library's compiler before it gets there.
struct SScriptTextShape
{
    // The deepest nesting of (), [] and {}: the library parses and compiles brackets
    // recursively.
    int nesting = 0;
    // The most tokens a function can hold in stack slots at one point: the statements that may
    // declare variables in its open blocks, and the statements still running around that
    // point (whose temporaries live until they end). Every local variable and temporary takes
    // at least one such token, so this bounds the function's stack frame.
    int liveTokens = 0;
    // The longest name (identifier), in characters.
    int longestName = 0;
    // The longest declaration of a function, variable or type outside function bodies, in
    // characters of its tokens with one space between, the names of the namespaces and classes
    // around it included: the library formats declarations into messages of fixed room.
    int longestDeclaration = 0;
    // The deepest nesting of template argument lists ("<" after a name): the library's parser
    // tries them by backtracking, in time that grows exponentially with the depth.
    int templateNesting = 0;
    // The longest chain of scope names: written ("a::b::c") or of the namespace and class
    // blocks around a point, in characters with their "::".
    int longestScope = 0;
    // The longest template argument list or run of "[]" as written, in characters from the
    // template's name on (a "[]" counts as the "array<>" it stands for), and the most names
    // in one: each may gain its namespace when the library writes the type out.
    int longestTemplate = 0;
    int mostTemplateNames = 0;
    // The most items in one list of () or [] (a call's arguments, a declaration's parameters).
    int mostListItems = 0;
    // The most names in one declaration outside function bodies (see longestDeclaration).
    int mostDeclarationNames = 0;
    // A call names an argument ("f(x: 1)").
    bool namedArguments = false;
};

// Shape of `length` bytes of script text; comments and braces do not count, a string
// literal is one token. `preprocessed` text goes through the script builder first, which
// drops every "#if WORD ... #endif" (no word is defined) and the directives themselves: the
// shape is that of what the compiler gets.
SScriptTextShape MeasureScriptText(const char* text, std::size_t length, bool preprocessed = false);
} // namespace Velmo::AngelScriptEngine

namespace Velmo::AngelScriptEngine
{
// Limits of script text that the script library itself does not keep: text past one is
// refused before it reaches the library.
struct SScriptTextLimits
{
    // The library parses and compiles nested brackets recursively.
    static constexpr int MaxNesting = 200;
    // The library addresses a function's stack slots with signed 16-bit offsets and aborts the
    // process when a frame passes them; this leaves room for its parameters and own slots.
    static constexpr int MaxFrameDwords = 32000;
    // The library aborts on a class name of 100 characters, and formats names and
    // declarations into messages of 255 characters.
    static constexpr int MaxNameChars = 64;
    static constexpr int MaxDeclarationChars = 200;
    static constexpr int MaxTemplateNesting = 12;

    // The library formats every message into a buffer of 1,024 characters; one that does not
    // fit is formatted again from arguments it has already read, which reads past them (a
    // crash or garbage, as the memory of the moment has it, so another process cannot decide
    // it). So no text may make one: a message is a template of at most 100 characters around
    // at most two parts from the script (a name, a scope, a type, a function's declaration or
    // a call's signature, an exception's text), and the check keeps, from what the text can
    // make the library write out, a type within MaxMessageTypeChars and a function's
    // declaration within MaxSignatureChars; script exceptions are cut to MaxExceptionChars:
    // 100 + 2 * 400 and 100 + 760 + 150 stay under 1,024. A call's signature is written
    // alone into a template of 36 characters ("Multiple matching signatures to '%s'"): it
    // is kept within MaxCallChars.
    static constexpr int MaxScopeChars = 200;
    static constexpr int MaxMessageTypeChars = 400;
    static constexpr int MaxSignatureChars = 760;
    static constexpr int MaxCallChars = 940;
    static constexpr int MaxExceptionChars = 150;
    // The longest type of the registered interface as the library writes it (the types a
    // skin's model registers are measured when a text is checked).
    static constexpr int InterfaceTypeChars = 40;
    // What the library adds around a type's name in a call: "const ", "@const", "&".
    static constexpr int TypeDecorationChars = 13;
};

// What the library may write out for a text of `shape` on an interface whose longest type
// name (with its namespace) has `interfaceTypeChars`: its longest type, the longest
// declaration of a function or variable outside function bodies, and the longest signature
// of a call, in characters.
struct SScriptMessageParts
{
    int type = 0;
    int declaration = 0;
    int call = 0;
};
SScriptMessageParts EstimateMessageParts(const SScriptTextShape& shape, int interfaceTypeChars);

// False (with an error message of the engine for `section`) when `text` passes one of the
// limits; `preprocessed` as for MeasureScriptText.
bool CheckScriptText(AngelScript::asIScriptEngine* engine, const char* section, const char* text, std::size_t length,
                     bool preprocessed);
} // namespace Velmo::AngelScriptEngine
