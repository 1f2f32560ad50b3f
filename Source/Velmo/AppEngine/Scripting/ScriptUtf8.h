#pragma once

#include <cstddef>
#include <string>

namespace Velmo::AngelScriptEngine
{

// The script value type "utf8::iterator" (RegisterUtf8API in ScriptAPIs.h): walks a private
// copy of a text one code point at a time. A character is the UTF-8 text of one code point;
// "" stands for none (before the start, at the end, or on invalid UTF-8). Never fails.
class Utf8Iterator
{
public:
    Utf8Iterator() = default;
    explicit Utf8Iterator(const std::string& text) : text(text) {}
    // Keeps the position of `other` (by byte offset) and its before-start state.
    Utf8Iterator(const Utf8Iterator& other) = default;
    Utf8Iterator& operator=(const Utf8Iterator& other) = default;

    // Moves to the first character and returns it.
    std::string First();
    // Moves to the last character and returns it.
    std::string Last();
    // Moves `count` characters on (entering the text from before the start counts as one)
    // and returns the character there.
    std::string Next(unsigned count = 1);
    // Moves `count` characters back and returns the character there; going past the start
    // leaves the iterator before the start.
    std::string Previous(unsigned count = 1);
    // Byte offset of the position; -1 before the start or at the end.
    int Index() const;

private:
    // The character at the position, without moving; "" at the end or on invalid UTF-8.
    std::string Current() const;

    std::string text;
    std::size_t position = 0;
    bool beforeStart = true;
};

} // namespace Velmo::AngelScriptEngine
