/*
 * Steps through UTF-8 text by code point and binds that iterator, with three whole-text functions,
 * to scripts under the `utf8` namespace. The iterator's state is a byte offset and a before-start
 * flag: moves change these and then read through Current, which validates the sequence at the
 * offset and moves nothing. Invalid bytes stop a forward walk with the offset left on them, while
 * a backward step only looks for a byte that is not a trail byte.
 */
#include "Velmo/AppEngine/Scripting/ScriptUtf8.h"

#include <angelscript.h>
#include <utf8.h>

#include <iterator>
#include <new>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

// Trail bytes have the form 10xxxxxx: 0xA9 masks to 0x80 and matches, the lead byte 0xC3 masks to
// 0xC0 and does not.
bool IsUtf8Trail(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The engine owns the storage, so these construct in place and the destructor call leaves the
// memory itself alone.
void ConstructUtf8Iterator(Utf8Iterator* memory) { new (memory) Utf8Iterator(); }
void ConstructUtf8IteratorText(const std::string& text, Utf8Iterator* memory) { new (memory) Utf8Iterator(text); }
void ConstructUtf8IteratorCopy(const Utf8Iterator& other, Utf8Iterator* memory) { new (memory) Utf8Iterator(other); }
void DestructUtf8Iterator(Utf8Iterator* memory) { memory->~Utf8Iterator(); }

bool Utf8IsValid(const std::string& text)
{
    return utf8::is_valid(text.begin(), text.end());
}

std::string Utf8ReplaceInvalid(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // One bad byte can become the three bytes of U+FFFD, so the result may outgrow the reserved
    // size.
    utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(result), 0xFFFD);
    return result;
}

unsigned Utf8Length(const std::string& text)
{
    // unchecked::distance trusts lead bytes for the sequence length and could run past the end of
    // a truncated text, so validity is settled first.
    if (!utf8::is_valid(text.begin(), text.end()))
    {
        // Without an active context there is nobody to tell, and the 0 is all the caller gets.
        if (AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext())
            context->SetException("Invalid UTF-8 text");
        return 0;
    }
    return static_cast<unsigned>(utf8::unchecked::distance(text.begin(), text.end()));
}

} // namespace

std::string Utf8Iterator::Current() const
{
    // validate_next moves `it` past the sequence only on success, so `start` and `it` then enclose
    // exactly one character; at the end of the text it fails, which gives "".
    auto it = text.begin() + static_cast<std::ptrdiff_t>(position);
    const auto start = it;
    // Rejects truncated and overlong sequences, surrogates and code points above U+10FFFF.
    if (utf8::internal::validate_next(it, text.end()) != utf8::internal::UTF8_OK)
        return {};
    return std::string(start, it);
}

std::string Utf8Iterator::First()
{
    position = 0;
    beforeStart = false;
    return Next(0);
}

std::string Utf8Iterator::Last()
{
    // One step back from the end lands on the last character, and Previous clears beforeStart if
    // that character is valid. An empty text ends before the start.
    position = text.size();
    return Previous(1);
}

std::string Utf8Iterator::Next(unsigned count)
{
    // Entering the text uses up one step without moving the offset: on a fresh "abc", Next(2)
    // enters at 0, moves once and returns "b".
    if (count != 0 && beforeStart)
    {
        --count;
        beforeStart = false;
    }
    for (unsigned i = 0; i < count; ++i)
    {
        auto it = text.begin() + static_cast<std::ptrdiff_t>(position);
        // Steps already taken are kept when a later one fails, so asking for too many leaves the
        // offset at the end.
        if (utf8::internal::validate_next(it, text.end()) != utf8::internal::UTF8_OK)
            return {};
        position = static_cast<std::size_t>(it - text.begin());
    }
    if (beforeStart)
        return {};
    return Current();
}

std::string Utf8Iterator::Previous(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
    {
        if (position == 0)
        {
            beforeStart = true;
            return {};
        }
        // With "aé" (61 C3 A9) and the offset at 3, this passes A9 at 2 and stops on C3 at 1.
        do
            --position;
        while (position > 0 && IsUtf8Trail(text[position]));
    }
    if (position >= text.size())
    {
        beforeStart = true;
        return {};
    }
    std::string character = Current();
    if (!character.empty())
        beforeStart = false;
    return character;
}

int Utf8Iterator::Index() const
{
    return beforeStart || position >= text.size() ? -1 : static_cast<int>(position);
}

bool RegisterUtf8API(AngelScript::asIScriptEngine* engine)
{
    using namespace AngelScript;
    if (engine == nullptr)
        return false;
    // Kept so that registrations made after this function land in the caller's namespace again.
    const std::string previous = engine->GetDefaultNamespace();
    engine->SetDefaultNamespace("utf8");
    engine->RegisterObjectType("iterator", sizeof(Utf8Iterator), asOBJ_VALUE | asGetTypeTraits<Utf8Iterator>());
    engine->RegisterObjectBehaviour("iterator", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructUtf8Iterator),
                                    asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("iterator", asBEHAVE_CONSTRUCT, "void f(const string &in)",
                                    asFUNCTION(ConstructUtf8IteratorText), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("iterator", asBEHAVE_CONSTRUCT, "void f(const iterator& in)",
                                    asFUNCTION(ConstructUtf8IteratorCopy), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("iterator", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructUtf8Iterator),
                                    asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("iterator", "string first()", asMETHOD(Utf8Iterator, First), asCALL_THISCALL);
    engine->RegisterObjectMethod("iterator", "string last()", asMETHOD(Utf8Iterator, Last), asCALL_THISCALL);
    // The default is repeated in the declaration because C++ default arguments do not apply to a
    // call through a function pointer.
    engine->RegisterObjectMethod("iterator", "string next(uint inc=1)", asMETHOD(Utf8Iterator, Next), asCALL_THISCALL);
    engine->RegisterObjectMethod("iterator", "string previous(uint inc=1)", asMETHOD(Utf8Iterator, Previous),
                                 asCALL_THISCALL);
    engine->RegisterObjectMethod("iterator", "int index()const", asMETHOD(Utf8Iterator, Index), asCALL_THISCALL);
    engine->RegisterGlobalFunction("bool isValid(const string& in)", asFUNCTION(Utf8IsValid), asCALL_CDECL);
    engine->RegisterGlobalFunction("string replaceInvalid(const string& in)", asFUNCTION(Utf8ReplaceInvalid), asCALL_CDECL);
    engine->RegisterGlobalFunction("uint length(const string& in)", asFUNCTION(Utf8Length), asCALL_CDECL);
    engine->SetDefaultNamespace(previous.c_str());
    return true;
}

} // namespace Velmo::AngelScriptEngine
