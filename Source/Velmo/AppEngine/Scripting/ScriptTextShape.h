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
    // The most tokens in one function's chain of open blocks (its body and the blocks around a
    // point inside it). Every local variable and temporary the compiler gives a stack slot
    // takes at least one token of that chain, so this bounds the function's stack frame.
    int liveTokens = 0;
};

// Shape of `length` bytes of script text; comments do not count, string literals are one
// token each.
SScriptTextShape MeasureScriptText(const char* text, std::size_t length);
} // namespace Velmo::AngelScriptEngine
