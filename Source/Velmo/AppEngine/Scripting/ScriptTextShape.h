#pragma once

#include <cstddef>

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
};

// Shape of `length` bytes of script text; comments and braces do not count, a string
// literal is one token.
SScriptTextShape MeasureScriptText(const char* text, std::size_t length);
} // namespace Velmo::AngelScriptEngine
