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
};

// False (with an error message of the engine for `section`) when `text` passes one of the
// limits; `preprocessed` as for MeasureScriptText.
bool CheckScriptText(AngelScript::asIScriptEngine* engine, const char* section, const char* text, std::size_t length,
                     bool preprocessed);
} // namespace Velmo::AngelScriptEngine
