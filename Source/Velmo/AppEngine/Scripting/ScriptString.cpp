// The script type "string" (a std::string by value) and its functions. Every function that
// makes a string longer or a new one asks the run's allocation guard first: the C++ allocator
// serves these strings, so the library's allocator never sees them, and one call (a resize, a
// concatenation, a padded number) could otherwise take what the checks between calls would
// have stopped. A refused growth leaves the string as it was and raises "Out of memory".

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/Core/CLocale.h"

namespace Velmo::AngelScriptEngine
{

namespace AS = AngelScript;

namespace
{

using String = std::string;

// Without a running script there is no context to carry the exception, and the call does nothing.
void RaiseException(const char* text)
{
    if (AS::asIScriptContext* running = AS::asGetActiveContext())
        running->SetException(text);
}

// Returns false so that it can end the `||` chains of the guards below: the exception is raised
// only when the tests before it have failed.
bool Refused()
{
    RaiseException(CASEngine::MemoryExceededText);
    return false;
}

// Whether a new string of `length` characters may be made.
bool MayMake(std::size_t length)
{
    // Turned away first, which also keeps `length + 1` below from wrapping to 0.
    if (length >= String().max_size())
        return Refused();
    // Lengths below the size of the string object itself pass without asking the guard; longer
    // ones ask for one byte more, for the terminator.
    return length < sizeof(String) || CScriptAllocator::MayGrow(length + 1) || Refused();
}

// Whether `text` may grow to `length` characters (its buffer at least doubles when it grows).
bool MayHold(const String& text, std::size_t length)
{
    // No allocation is needed within the capacity, so shrinking or refilling a string is never
    // refused.
    if (length <= text.capacity())
        return true;
    if (length >= text.max_size())
        return Refused();
    // Asks for what the growth may really take, not just the new length: at capacity 100, growing
    // to 101 asks for max(101, 200) + 1 = 201 bytes.
    return CScriptAllocator::MayGrow(std::max(length, 2 * text.capacity()) + 1) || Refused();
}

// Runs a growth the guard allowed; the C++ allocator may still fail (a process limit).
template <typename Growth>
void Grow(Growth&& growth)
{
    // Either failure becomes the same script exception as a refusal by the guard, instead of
    // leaving the function as a C++ exception.
    try
    {
        growth();
    }
    catch (const std::bad_alloc&)
    {
        Refused();
    }
    catch (const std::length_error&)
    {
        Refused();
    }
}

// Literals: one string per distinct text, shared by every engine.
class CStringConstants final : public AS::asIStringFactory
{
public:
    const void* GetStringConstant(const char* data, AS::asUINT length) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // A new text starts at 0 and an existing one keeps its count, so the increment below is
        // right for both. Map nodes do not move, so the address of the key stays valid until the
        // entry is erased.
        auto entry = constants.try_emplace(String(data, length), 0).first;
        ++entry->second;
        return &entry->first;
    }
    int ReleaseStringConstant(const void* text) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // Found by its text, not its address. `text` may be the very key stored in the map, so it
        // must not be used after the erase below.
        auto entry = constants.find(*static_cast<const String*>(text));
        if (entry == constants.end())
            return AS::asERROR;
        if (--entry->second == 0)
            constants.erase(entry);
        return AS::asSUCCESS;
    }
    int GetRawStringData(const void* text, char* data, AS::asUINT* length) const override
    {
        // Only the string is read, not the map, so no lock is taken. The caller may ask for the
        // length alone, or for the bytes, which are copied without a terminating zero.
        const auto& value = *static_cast<const String*>(text);
        if (length != nullptr)
            *length = static_cast<AS::asUINT>(value.size());
        if (data != nullptr)
            value.copy(data, value.size());
        return AS::asSUCCESS;
    }

private:
    std::mutex lock;
    std::map<String, int> constants;
};

CStringConstants& Constants()
{
    static auto* constants = new CStringConstants(); // engines may outlive static destruction
    return *constants;
}

// Numbers print as an output stream prints them, in the C locale.
template <typename... Values>
String Printed(const char* format, Values... values)
{
    // uselocale changes this thread only. The previous locale is put back at the end, so no return
    // may be added in between.
    const locale_t previous = uselocale(CoreUtilities::GetCLocale());
    // The first pass writes nothing and only measures. For 42 it gives 2: the text is resized to
    // 3, as snprintf also writes a terminator, then cut back to 2. A negative result (a format
    // error) leaves the text empty.
    const int length = std::snprintf(nullptr, 0, format, values...);
    String text;
    if (length > 0 && MayMake(static_cast<std::size_t>(length)))
    {
        Grow([&] {
            text.resize(static_cast<std::size_t>(length) + 1);
            std::snprintf(text.data(), text.size(), format, values...);
            text.resize(static_cast<std::size_t>(length));
        });
    }
    uselocale(previous);
    return text;
}

// "%g" keeps six significant digits: 0.1 prints as "0.1", 1234567.0 as "1.23457e+06".
String FromDouble(double value) { return Printed("%g", value); }
String FromFloat(float value) { return Printed("%g", static_cast<double>(value)); }
String FromInt(AS::asINT64 value) { return Printed("%lld", static_cast<long long>(value)); }
String FromUInt(AS::asQWORD value) { return Printed("%llu", static_cast<unsigned long long>(value)); }
String FromBool(bool value) { return value ? "true" : "false"; }

// The engine provides the memory, so the string is built and destroyed in place and never
// allocated or freed here.
void Construct(String* memory) { new (memory) String(); }
void Destruct(String* memory) { memory->~String(); }
void CopyConstruct(const String& other, String* memory)
{
    // Built empty before the guard is asked: when the copy is refused, the memory still holds a
    // valid string for Destruct.
    new (memory) String();
    if (MayMake(other.size()))
        Grow([&] { *memory = other; });
}

String& Assign(const String& other, String& self)
{
    // Assigning a string to itself has nothing to do. Otherwise the guard is asked only when
    // `other` does not fit the present capacity.
    if (&other != &self && MayHold(self, other.size()))
        Grow([&] { self = other; });
    return self;
}

String& AddAssign(const String& other, String& self)
{
    // `other` may be `self` (s += s); the standard append allows for that even when the buffer
    // moves.
    if (MayHold(self, self.size() + other.size()))
        Grow([&] { self += other; });
    return self;
}

String Concatenated(const String& first, const String& second)
{
    String result;
    if (MayMake(first.size() + second.size()))
        Grow([&] {
            // Reserving the whole length makes one allocation of the size the guard was asked
            // about; the two appends then need no growth.
            result.reserve(first.size() + second.size());
            result += first;
            result += second;
        });
    return result;
}

// With asCALL_CDECL_OBJLAST the object comes last, so the right operand arrives first and the two
// are swapped back here.
String Add(const String& other, const String& self) { return Concatenated(self, other); }

// The formatter is a template argument, not a parameter, so that each instance is a plain function
// whose address can be registered with the signature the script call has.
template <typename Value, String (*Format)(Value)>
String& AssignValue(Value value, String& self)
{
    return Assign(Format(value), self);
}
template <typename Value, String (*Format)(Value)>
String& AddAssignValue(Value value, String& self)
{
    return AddAssign(Format(value), self);
}
// For the value on the right: "a" + 1 gives "a1". AddValueFirst below serves the value on the
// left: 1 + "a" gives "1a".
template <typename Value, String (*Format)(Value)>
String AddValue(Value value, const String& self)
{
    return Concatenated(self, Format(value));
}
template <typename Value, String (*Format)(Value)>
String AddValueFirst(Value value, const String& self)
{
    return Concatenated(Format(value), self);
}

bool Equals(const String& other, const String& self) { return self == other; }
int Compare(const String& other, const String& self)
{
    const int order = self.compare(other);
    // Only the sign of compare() is defined, so it is brought to -1, 0 or 1. The order is by
    // bytes, not by any language's rules.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
// Counts bytes, as do all positions in these functions: a character that takes two bytes in UTF-8
// adds 2.
AS::asUINT Length(const String& self) { return static_cast<AS::asUINT>(self.size()); }
bool IsEmpty(const String& self) { return self.empty(); }

void Resize(AS::asUINT length, String& self)
{
    // Added characters are zero bytes. A shorter length lies within the capacity, so it passes the
    // guard.
    if (MayHold(self, length))
        Grow([&] { self.resize(length); });
}

char* CharAt(AS::asUINT index, String& self)
{
    // The index one past the end is refused too, although std::string itself would give its
    // terminator there.
    if (index >= self.size())
    {
        RaiseException("Out of range");
        return nullptr;
    }
    // Points into the string's buffer, so the reference holds only until the string is next
    // changed or destroyed.
    return &self[index];
}

String Substring(AS::asUINT start, int count, const String& self)
{
    // A start at or past the end gives an empty string, not an exception, unlike Insert and Erase.
    if (start >= self.size() || count == 0)
        return String();
    // A negative count means the rest of the string. On "abcdef", start 4 and count 5 give min(2,
    // 5) = 2, so "ef".
    const std::size_t length = std::min<std::size_t>(self.size() - start, count < 0 ? self.size() : count);
    String result;
    if (MayMake(length))
        Grow([&] { result.assign(self, start, length); });
    return result;
}

// "Not found" becomes -1 for the scripts.
int Position(std::size_t found) { return found == String::npos ? -1 : static_cast<int>(found); }
// For the backward searches: a negative start, such as the default -1, becomes npos, which
// searches from the end of the string.
std::size_t From(int start) { return start < 0 ? String::npos : static_cast<std::size_t>(start); }

int FindFirst(const String& sub, AS::asUINT start, const String& self) { return Position(self.find(sub, start)); }
int FindFirstOf(const String& sub, AS::asUINT start, const String& self)
{
    return Position(self.find_first_of(sub, start));
}
int FindFirstNotOf(const String& sub, AS::asUINT start, const String& self)
{
    return Position(self.find_first_not_of(sub, start));
}
int FindLast(const String& sub, int start, const String& self) { return Position(self.rfind(sub, From(start))); }
int FindLastOf(const String& sub, int start, const String& self)
{
    return Position(self.find_last_of(sub, From(start)));
}
int FindLastNotOf(const String& sub, int start, const String& self)
{
    return Position(self.find_last_not_of(sub, From(start)));
}

void Insert(AS::asUINT position, const String& other, String& self)
{
    // A position equal to the size is allowed and appends.
    if (position > self.size())
        RaiseException("Out of range");
    else if (MayHold(self, self.size() + other.size()))
        Grow([&] { self.insert(position, other); });
}

void Erase(AS::asUINT position, int count, String& self)
{
    // A position equal to the size erases nothing. A negative count, or one reaching past the end,
    // erases all from the position on; as the string only gets shorter, the guard is not asked.
    if (position > self.size())
        RaiseException("Out of range");
    else
        self.erase(position, count < 0 ? String::npos : static_cast<std::size_t>(count));
}

// printf flags from the script's options: "l" left, "0" zeros, "+" sign, " " space for a sign.
String Flags(const String& options)
{
    // The order of the letters in `options` does not matter, and letters not listed here are
    // passed over. When flags conflict, printf decides: '-' beats '0' and '+' beats the space.
    String flags = "%";
    if (options.find('l') != String::npos)
        flags += '-';
    if (options.find('+') != String::npos)
        flags += '+';
    if (options.find(' ') != String::npos)
        flags += ' ';
    if (options.find('0') != String::npos)
        flags += '0';
    return flags;
}

// An integer in the options' base ('h' or 'H': hexadecimal), `decimal` the conversion else.
template <class Value>
String FormatInteger(Value value, const String& options, AS::asUINT width, const char* decimal)
{
    // Every conversion carries "ll", so `Value` must be a long long type; both callers cast to
    // one. Hexadecimal shows the bits of a negative number: -1 prints as sixteen f's.
    const char* conversion = options.find('h') != String::npos   ? "llx"
                             : options.find('H') != String::npos ? "llX"
                                                                 : decimal;
    // The result is at least `width` characters long, so a width that may not be made is refused
    // before anything is printed.
    if (!MayMake(width))
        return String();
    // Options "0h", width 8 and value 255 give the format "%0*llx" and the text "000000ff". printf
    // takes the width as an int: without the cap, 3000000000 would turn negative, which means left
    // alignment.
    return Printed((Flags(options) + "*" + conversion).c_str(), static_cast<int>(std::min<AS::asUINT>(width, INT32_MAX)),
                   value);
}

String FormatInt(AS::asINT64 value, const String& options, AS::asUINT width)
{
    return FormatInteger(static_cast<long long>(value), options, width, "lld");
}

String FormatUInt(AS::asQWORD value, const String& options, AS::asUINT width)
{
    return FormatInteger(static_cast<unsigned long long>(value), options, width, "llu");
}

String FormatFloat(double value, const String& options, AS::asUINT width, AS::asUINT precision)
{
    const char* conversion = options.find('e') != String::npos   ? "e"
                             : options.find('E') != String::npos ? "E"
                                                                 : "f";
    // Added as size_t, since two large 32-bit values could wrap to a small sum and pass the guard.
    if (!MayMake(std::size_t(width) + precision))
        return String();
    // The precision is always passed on, so the scripts' default of 0 prints no decimals: 3.7
    // becomes "4". Both numbers are capped because "*" reads an int.
    return Printed((Flags(options) + "*.*" + conversion).c_str(),
                   static_cast<int>(std::min<AS::asUINT>(width, INT32_MAX)),
                   static_cast<int>(std::min<AS::asUINT>(precision, INT32_MAX)), value);
}

int DigitValue(char digit, AS::asUINT base)
{
    int value = -1;
    if (digit >= '0' && digit <= '9')
        value = digit - '0';
    else if (digit >= 'a' && digit <= 'f')
        value = digit - 'a' + 10;
    else if (digit >= 'A' && digit <= 'F')
        value = digit - 'A' + 10;
    // Letters are valued first and then held against the base: 'a' is 10, a digit in base 16 but
    // -1 in base 10, which ends the number there.
    return value >= 0 && value < static_cast<int>(base) ? value : -1;
}

AS::asQWORD ParseDigits(const String& text, std::size_t& at, AS::asUINT base)
{
    AS::asQWORD value = 0;
    // For any other base the result is 0 and `at` does not move.
    if (base != 10 && base != 16)
        return 0;
    // Stops at the first character that is no digit and leaves `at` on it, which gives the callers
    // their byte count. "ff" in base 16 goes 15, then 15 * 16 + 15 = 255. A number too large for
    // 64 bits wraps around.
    for (int digit; at < text.size() && (digit = DigitValue(text[at], base)) >= 0; ++at)
        value = value * base + static_cast<AS::asQWORD>(digit);
    return value;
}

AS::asINT64 ParseInt(const String& text, AS::asUINT base, AS::asUINT* byteCount)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    // The sign counts as a read byte: "-12ab" in base 10 gives -12 and a byte count of 3.
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    const AS::asQWORD magnitude = ParseDigits(text, at, base);
    if (byteCount != nullptr)
        *byteCount = static_cast<AS::asUINT>(at);
    // Negated while still unsigned: the lowest int64 has the magnitude 2^63, which no signed value
    // can hold before the negation.
    return negative ? static_cast<AS::asINT64>(0 - magnitude) : static_cast<AS::asINT64>(magnitude);
}

AS::asQWORD ParseUInt(const String& text, AS::asUINT base, AS::asUINT* byteCount)
{
    std::size_t at = 0;
    // No sign is accepted here: "-5" gives 0 with a byte count of 0.
    const AS::asQWORD value = ParseDigits(text, at, base);
    if (byteCount != nullptr)
        *byteCount = static_cast<AS::asUINT>(at);
    return value;
}

double ParseFloat(const String& text, AS::asUINT* byteCount)
{
    char* end = nullptr;
    // In the C locale the decimal mark is a point whatever the process's locale is. Leading white
    // space is skipped but included in the byte count; when nothing can be read, `end` stays at
    // the start and both results are 0.
    const double value = strtod_l(text.c_str(), &end, CoreUtilities::GetCLocale());
    if (byteCount != nullptr)
        *byteCount = static_cast<AS::asUINT>(end - text.c_str());
    return value;
}

AS::CScriptArray* Split(const String& delimiter, const String& self)
{
    AS::asIScriptContext* running = AS::asGetActiveContext();
    // The engine that knows the array type is reached through the running context, so without one
    // no array can be made.
    if (running == nullptr)
        return nullptr;
    // Counted first: the array is made once at its size (growing it piece by piece copies it
    // each time), and that one request is what the guard sees.
    std::size_t count = 1;
    // One piece more than there are delimiters: "a,,b" split at "," has 3, the middle one empty.
    // An empty delimiter is not searched for, as it would match everywhere; the whole string is
    // then the single piece.
    if (!delimiter.empty())
        for (std::size_t at = self.find(delimiter); at != String::npos; at = self.find(delimiter, at + delimiter.size()))
            ++count;
    // Keeps the count well inside the 32 bits that the cast below leaves it.
    if (count > UINT32_MAX / 2)
        return Refused(), nullptr;
    AS::asITypeInfo* arrayType = running->GetEngine()->GetTypeInfoByDecl("array<string>");
    AS::CScriptArray* pieces = AS::CScriptArray::Create(arrayType, static_cast<AS::asUINT>(count));
    // Refused, the array raised "Out of memory" and has no buffer at all.
    if (pieces == nullptr || running->GetState() == AS::asEXECUTION_EXCEPTION)
        return pieces;
    std::size_t start = 0;
    for (AS::asUINT i = 0; i < count; ++i)
    {
        // The same search as in the count above, so the pieces fill the array exactly; the last
        // finds no delimiter and runs to the end of the string. The two loops must be changed
        // together.
        const std::size_t found = delimiter.empty() ? String::npos : self.find(delimiter, start);
        const std::size_t end = found == String::npos ? self.size() : found;
        // A refusal stops here with the exception raised; the array is still returned, its
        // remaining elements empty strings.
        if (!MayMake(end - start))
            break;
        Grow([&] { static_cast<String*>(pieces->At(i))->assign(self, start, end - start); });
        start = end + delimiter.size();
    }
    return pieces;
}

String Join(const AS::CScriptArray& pieces, const String& delimiter)
{
    const AS::asUINT count = pieces.GetSize();
    // The test for 0 matters: `count - 1` is unsigned and would wrap for an empty array. For "a"
    // and "bc" joined by ", " the length is 1 * 2 + 3 = 5.
    std::size_t length = count > 0 ? (count - 1) * delimiter.size() : 0;
    for (AS::asUINT i = 0; i < count; ++i)
        length += static_cast<const String*>(pieces.At(i))->size();
    String result;
    if (MayMake(length))
        Grow([&] {
            // The exact length is known, so the appends below never reallocate.
            result.reserve(length);
            for (AS::asUINT i = 0; i < count; ++i)
            {
                if (i > 0)
                    result += delimiter;
                result += *static_cast<const String*>(pieces.At(i));
            }
        });
    return result;
}

// `type` must be the script name of `Value`: the engine passes the argument as the declaration
// says, and the function reads it as a `Value`. The inner parentheses keep the macro from
// splitting the template arguments at their comma.
template <typename Value, String (*Format)(Value)>
void RegisterValueOperators(AS::asIScriptEngine* engine, const char* type)
{
    const String name = type;
    engine->RegisterObjectMethod("string", ("string &opAssign(" + name + ")").c_str(),
                                 AS::asFUNCTION((AssignValue<Value, Format>)), AS::asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("string", ("string &opAddAssign(" + name + ")").c_str(),
                                 AS::asFUNCTION((AddAssignValue<Value, Format>)), AS::asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("string", ("string opAdd(" + name + ") const").c_str(),
                                 AS::asFUNCTION((AddValue<Value, Format>)), AS::asCALL_CDECL_OBJLAST);
    // opAdd_r is the operator the engine uses when the string is the right operand.
    engine->RegisterObjectMethod("string", ("string opAdd_r(" + name + ") const").c_str(),
                                 AS::asFUNCTION((AddValueFirst<Value, Format>)), AS::asCALL_CDECL_OBJLAST);
}

// "throw": the text is cut, on a character's boundary, to what the library's messages have
// room for (it quotes the text when a global variable's initialiser throws).
void Throw(const String& text)
{
    constexpr std::size_t most = SScriptTextLimits::MaxExceptionChars;
    // A text with a zero byte goes the longer way even when short: the exception is passed as a C
    // string and would end at that byte, so the dots show that something was cut.
    if (text.size() <= most && text.find('\0') == String::npos)
        return RaiseException(text.c_str());
    // Three characters are kept free for the dots, so the result never exceeds `most`.
    std::size_t end = std::min(text.find('\0'), most - 3);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back to its first byte drops
    // the whole character: if a two-byte one starts at most - 4, the cut moves from most - 3 to
    // most - 4.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    RaiseException((text.substr(0, end) + "...").c_str());
}

String ExceptionInfo()
{
    AS::asIScriptContext* running = AS::asGetActiveContext();
    // The string belongs to the context, so it is copied into the result; without a context or an
    // exception the result is empty.
    const char* text = running != nullptr ? running->GetExceptionString() : nullptr;
    return text != nullptr ? String(text) : String();
}

} // namespace

bool RegisterExceptionAPI(AS::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return false;
    // Both declarations name "string", so the string type must be registered on the engine before
    // this runs.
    engine->RegisterGlobalFunction("void throw(const string &in)", AS::asFUNCTION(Throw), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("string getExceptionInfo()", AS::asFUNCTION(ExceptionInfo), AS::asCALL_CDECL);
    return true;
}

bool RegisterStringAPI(AS::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return false;
    // The type comes first because every later declaration names it. The traits tell the library
    // how the C++ compiler passes and returns this class, which native calls by value depend on.
    engine->RegisterObjectType("string", sizeof(String), AS::asOBJ_VALUE | AS::asGetTypeTraits<String>());
    // The one factory serves every engine registered here, so it must stay alive as long as the
    // last of them.
    engine->RegisterStringFactory("string", &Constants());
    engine->RegisterObjectBehaviour("string", AS::asBEHAVE_CONSTRUCT, "void f()", AS::asFUNCTION(Construct),
                                    AS::asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("string", AS::asBEHAVE_CONSTRUCT, "void f(const string &in)",
                                    AS::asFUNCTION(CopyConstruct), AS::asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("string", AS::asBEHAVE_DESTRUCT, "void f()", AS::asFUNCTION(Destruct),
                                    AS::asCALL_CDECL_OBJLAST);
    // The declarations must match the C++ signatures with the object moved to the end. Default
    // arguments live only in the declarations: the engine fills them in, and the functions always
    // get every argument.
    const struct
    {
        const char* declaration;
        AS::asSFuncPtr function;
    } methods[] = {
        {"string &opAssign(const string &in)", AS::asFUNCTION(Assign)},
        {"string &opAddAssign(const string &in)", AS::asFUNCTION(AddAssign)},
        {"bool opEquals(const string &in) const", AS::asFUNCTION(Equals)},
        {"int opCmp(const string &in) const", AS::asFUNCTION(Compare)},
        {"string opAdd(const string &in) const", AS::asFUNCTION(Add)},
        {"uint length() const", AS::asFUNCTION(Length)},
        {"void resize(uint)", AS::asFUNCTION(Resize)},
        {"bool isEmpty() const", AS::asFUNCTION(IsEmpty)},
        {"uint8 &opIndex(uint)", AS::asFUNCTION(CharAt)},
        {"const uint8 &opIndex(uint) const", AS::asFUNCTION(CharAt)},
        {"string substr(uint start = 0, int count = -1) const", AS::asFUNCTION(Substring)},
        {"int findFirst(const string &in, uint start = 0) const", AS::asFUNCTION(FindFirst)},
        {"int findFirstOf(const string &in, uint start = 0) const", AS::asFUNCTION(FindFirstOf)},
        {"int findFirstNotOf(const string &in, uint start = 0) const", AS::asFUNCTION(FindFirstNotOf)},
        {"int findLast(const string &in, int start = -1) const", AS::asFUNCTION(FindLast)},
        {"int findLastOf(const string &in, int start = -1) const", AS::asFUNCTION(FindLastOf)},
        {"int findLastNotOf(const string &in, int start = -1) const", AS::asFUNCTION(FindLastNotOf)},
        {"void insert(uint pos, const string &in other)", AS::asFUNCTION(Insert)},
        {"void erase(uint pos, int count = -1)", AS::asFUNCTION(Erase)},
    };
    bool registered = true;
    // A declaration the library rejects gives a negative code. `&=` does not cut the loop short,
    // so the remaining methods are still registered after a failure.
    for (const auto& method : methods)
        registered &= engine->RegisterObjectMethod("string", method.declaration, method.function,
                                                   AS::asCALL_CDECL_OBJLAST) >= 0;
    // Four operators for each type: assignment, appending, and addition with the value on either
    // side.
    RegisterValueOperators<double, FromDouble>(engine, "double");
    RegisterValueOperators<float, FromFloat>(engine, "float");
    RegisterValueOperators<AS::asINT64, FromInt>(engine, "int64");
    RegisterValueOperators<AS::asQWORD, FromUInt>(engine, "uint64");
    RegisterValueOperators<bool, FromBool>(engine, "bool");
    engine->RegisterGlobalFunction("string formatInt(int64 val, const string &in options = \"\", uint width = 0)",
                                   AS::asFUNCTION(FormatInt), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("string formatUInt(uint64 val, const string &in options = \"\", uint width = 0)",
                                   AS::asFUNCTION(FormatUInt), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction(
        "string formatFloat(double val, const string &in options = \"\", uint width = 0, uint precision = 0)",
        AS::asFUNCTION(FormatFloat), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("int64 parseInt(const string &in, uint base = 10, uint &out byteCount = 0)",
                                   AS::asFUNCTION(ParseInt), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("uint64 parseUInt(const string &in, uint base = 10, uint &out byteCount = 0)",
                                   AS::asFUNCTION(ParseUInt), AS::asCALL_CDECL);
    engine->RegisterGlobalFunction("double parseFloat(const string &in, uint &out byteCount = 0)",
                                   AS::asFUNCTION(ParseFloat), AS::asCALL_CDECL);
    return registered;
}

bool RegisterStringArrayAPI(AS::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return false;
    // Kept apart from RegisterStringAPI because these declarations name array<string>: both the
    // string type and the array template must be registered first.
    bool registered = engine->RegisterObjectMethod("string", "array<string>@ split(const string &in) const",
                                                   AS::asFUNCTION(Split), AS::asCALL_CDECL_OBJLAST) >= 0;
    registered &= engine->RegisterGlobalFunction("string join(const array<string> &in, const string &in)",
                                                 AS::asFUNCTION(Join), AS::asCALL_CDECL) >= 0;
    return registered;
}

} // namespace Velmo::AngelScriptEngine
