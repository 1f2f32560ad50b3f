/*
 * Saves named values into a script dictionary and loads them back, each value being one entry
 * under its name. The read stream first asks the dictionary for a number or bool and, failing
 * that, parses a text entry, so values a script wrote as text still load; the write stream picks
 * the entry type itself. Objects recurse: a nested dictionary gets its own short-lived stream,
 * which the object fills or reads through the same interface. Both streams share a base that looks
 * up the script type ids once and builds the context attributes on first demand.
 */
#include "Velmo/AppEngine/Scripting/ASDictionaryDataStream.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/Base64.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::AngelScriptEngine
{

namespace AS = AngelScript;

namespace
{

const char DictionaryMetadataKey[] = "[@METADATA]";

// A null name maps to the empty key, since building a std::string from a null pointer is
// undefined.
std::string DictionaryKey(const char* name)
{
    return name ? name : "";
}

// Parses the start of `text` (classic locale); trailing characters are ignored.
template <class T>
bool ParseDictionaryText(const std::string& text, T& value)
{
    std::istringstream stream(text);
    // The classic locale keeps '.' as the decimal point whatever the process's global locale is;
    // otherwise "2.5" could read as 2.
    stream.imbue(std::locale::classic());
    stream >> value;
    return !stream.fail() && !stream.bad();
}

// True when the entry holds a number or a bool: the dictionary would also "convert" an
// object (a text reads as true), which is no value of the wanted kind.
bool HoldsDictionaryPrimitive(const AS::CScriptDictionary* dictionary, const std::string& key)
{
    const int type = dictionary ? dictionary->GetTypeId(key) : 0;
    // Zero or a negative id (no dictionary, no such key) is no primitive, and neither is an id
    // with object bits set.
    return type > 0 && (type & AS::asTYPEID_MASK_OBJECT) == 0;
}

} // namespace

namespace Detail
{

// Without an engine both type ids stay 0, and a failed lookup is negative; the methods therefore
// test for ids above 0 before they use them.
CASDictionaryStreamBase::CASDictionaryStreamBase(AS::asIScriptEngine* engine, const AS::CScriptDictionary* dictionary,
                                                 const CASDictionaryStreamBase* root)
    : engine(engine), dictionary(dictionary), root(root ? root : this),
      stringType(engine ? engine->GetTypeIdByDecl("string") : 0),
      dictionaryType(engine ? engine->GetTypeIdByDecl("dictionary@") : 0)
{
}

// Defined here because the unique_ptr member needs the complete CNamedAttributes, which the header
// only forward-declares.
CASDictionaryStreamBase::~CASDictionaryStreamBase() = default;

const void* CASDictionaryStreamBase::GetContextAttributes() const
{
    if (root != this)
        return root->GetContextAttributes();
    // Built once and cached, so the returned pointer stays valid as long as the root stream. Later
    // edits to the metadata entry are not seen; while the entry is absent, each call looks again.
    if (!context && dictionary && dictionaryType > 0)
    {
        AS::CScriptDictionary* metadata = nullptr;
        if (dictionary->Get(DictionaryMetadataKey, &metadata, dictionaryType) && metadata)
        {
            auto attributes = std::make_unique<Containers::CNamedAttributes>();
            if (AS::CScriptArray* keys = metadata->GetKeys())
            {
                for (AS::asUINT i = 0; i < keys->GetSize(); ++i)
                {
                    const auto* key = static_cast<const std::string*>(keys->At(i));
                    std::string text;
                    // Entries that are not texts are skipped and do not fail the rest.
                    if (key && metadata->Get(*key, &text, stringType))
                        attributes->SetValue(key->c_str(), text.c_str());
                }
                // GetKeys hands over a new array with a reference that belongs to the caller.
                keys->Release();
            }
            context = std::move(attributes);
        }
        // Getting a handle out of the dictionary added a reference, which is given back here.
        if (metadata)
            metadata->Release();
    }
    if (!context)
        return nullptr;
    // Converted to the interface before it becomes void*: the receiver casts back to that
    // interface, whose address may differ from the object's own.
    const Containers::IConstNamedAttributes* attributes = context.get();
    return attributes;
}

} // namespace Detail

CASDictionaryReadDataStream::CASDictionaryReadDataStream(AS::asIScriptEngine* engine,
                                                         const AS::CScriptDictionary* dictionary,
                                                         const CASDictionaryReadDataStream* root)
    : CASDictionaryStreamBase(engine, dictionary, root)
{
}

bool CASDictionaryReadDataStream::ReadText(const char* name, std::string& text) const
{
    return dictionary && stringType > 0 && dictionary->Get(DictionaryKey(name), &text, stringType);
}

// Fails when the entry is absent, is no dictionary or holds a null handle; otherwise the result is
// the object's own.
bool CASDictionaryReadDataStream::ReadObject(const char* name, Serialization::IDeSerialize& object) const
{
    AS::CScriptDictionary* nested = nullptr;
    if (!dictionary || dictionaryType <= 0 || !dictionary->Get(DictionaryKey(name), &nested, dictionaryType))
        return false;
    if (!nested)
        return false;
    bool result = false;
    {
        // The inner scope ends the stream before the reference that keeps its dictionary alive is
        // released.
        const CASDictionaryReadDataStream stream(engine, nested, static_cast<const CASDictionaryReadDataStream*>(root));
        result = object.DeSerialize(stream);
    }
    nested->Release();
    return result;
}

// False means only that there is no text entry. A text of, say, 5 characters is no whole number of
// Base64 groups: it gives null and size 0 but still returns true, so callers must look at the data
// too.
bool CASDictionaryReadDataStream::ReadBinary(const char* name, void** data, std::uint64_t* size) const
{
    std::string text;
    if (!ReadText(name, text))
        return false;
    std::uint64_t length = 0;
    unsigned char* bytes = text.size() % 4 == 0 ? CoreUtilities::Base64Decode(text.c_str(), length) : nullptr;
    *data = bytes;
    *size = bytes ? length : 0;
    return true;
}

bool CASDictionaryReadDataStream::ReadBinary(const char* name, void** data, std::int32_t* size) const
{
    std::uint64_t length = 0;
    if (!ReadBinary(name, data, &length))
        return false;
    *size = static_cast<std::int32_t>(length);
    return true;
}

bool CASDictionaryReadDataStream::ReadString(const char* name, char** text) const
{
    std::string value;
    if (!ReadText(name, value))
        return false;
    // The caller owns the copy and frees it with delete[]; "abc" takes 4 bytes with its
    // terminator.
    char* copy = new char[value.size() + 1];
    std::memcpy(copy, value.c_str(), value.size() + 1);
    *text = copy;
    return true;
}

bool CASDictionaryReadDataStream::ReadDouble(const char* name, double* value) const
{
    double number = 0;
    if (HoldsDictionaryPrimitive(dictionary, DictionaryKey(name)) && dictionary->Get(DictionaryKey(name), number))
    {
        *value = number;
        return true;
    }
    std::string text;
    if (!ReadText(name, text) || !ParseDictionaryText(text, number))
        return false;
    *value = number;
    return true;
}

bool CASDictionaryReadDataStream::ReadFloat(const char* name, float* value) const
{
    double number = 0;
    if (ReadDouble(name, &number))
    {
        *value = static_cast<float>(number);
        return true;
    }
    std::string text;
    float single = 0;
    if (!ReadText(name, text) || !ParseDictionaryText(text, single))
        return false;
    *value = single;
    return true;
}

// A text is parsed up to the first character that fits no integer: "12.7" gives 12 and "1e3" gives
// 1. On failure the caller's value is untouched.
bool CASDictionaryReadDataStream::ReadInt64(const char* name, std::int64_t* value) const
{
    AS::asINT64 number = 0;
    if (HoldsDictionaryPrimitive(dictionary, DictionaryKey(name)) && dictionary->Get(DictionaryKey(name), number))
    {
        *value = number;
        return true;
    }
    std::string text;
    long long parsed = 0;
    if (!ReadText(name, text) || !ParseDictionaryText(text, parsed))
        return false;
    *value = parsed;
    return true;
}

bool CASDictionaryReadDataStream::ReadInt(const char* name, std::int32_t* value) const
{
    std::int64_t number = 0;
    if (ReadInt64(name, &number))
    {
        *value = static_cast<std::int32_t>(number);
        return true;
    }
    std::string text;
    int parsed = 0;
    if (!ReadText(name, text) || !ParseDictionaryText(text, parsed))
        return false;
    *value = parsed;
    return true;
}

bool CASDictionaryReadDataStream::ReadBool(const char* name, bool* value) const
{
    bool flag = false;
    if (HoldsDictionaryPrimitive(dictionary, DictionaryKey(name)) && dictionary->Get(DictionaryKey(name), &flag, AS::asTYPEID_BOOL))
    {
        *value = flag;
        return true;
    }
    // A number that is exactly 0 or 1 ("1.5" is neither).
    std::string text;
    double number = 0;
    // Parsed as a double because an integer parse would stop at the point and take "1.5" for 1.
    // "1.0" is true, while "true" is no number and fails.
    if (!ReadText(name, text) || !ParseDictionaryText(text, number) || (number != 0 && number != 1))
        return false;
    *value = number == 1;
    return true;
}

// Works in two calls: a null buffer asks for the length, then a buffer with its capacity in `size`
// receives the bytes. With a capacity of 8 for 12 bytes, nothing is copied, `size` becomes 12 and
// the result is false.
bool CASDictionaryReadDataStream::CopyBinary(const char* name, void* buffer, std::uint64_t* size) const
{
    std::string text;
    if (!ReadText(name, text))
        return false;
    const std::uint64_t length = CoreUtilities::Base64DecodedLength(text.c_str());
    if (!buffer)
    {
        *size = length;
        return true;
    }
    if (*size < length)
    {
        *size = length;
        return false;
    }
    // An empty block skips the decoder, and a decoder result of 0 or less is reported as size 0.
    const std::int64_t written = length ? CoreUtilities::Base64Decode(text.c_str(), buffer, *size) : 0;
    *size = written > 0 ? static_cast<std::uint64_t>(written) : 0;
    return true;
}

CASDictionaryWriteDataStream::CASDictionaryWriteDataStream(AS::asIScriptEngine* engine,
                                                           AS::CScriptDictionary* dictionary,
                                                           const CASDictionaryWriteDataStream* root)
    : CASDictionaryStreamBase(engine, dictionary, root), writable(dictionary)
{
}

bool CASDictionaryWriteDataStream::WriteObject(const char* name, const Serialization::ISerialize& object)
{
    if (!writable || !engine || dictionaryType <= 0)
        return false;
    AS::CScriptDictionary* nested = AS::CScriptDictionary::Create(engine);
    if (!nested)
        return false;
    bool result = false;
    {
        CASDictionaryWriteDataStream stream(engine, nested, nullptr);
        result = object.Serialize(stream);
    }
    // Attached only after success, so a failed object leaves any earlier entry of that name as it
    // was. Set takes its own reference; the release below drops the one from Create.
    if (result)
        writable->Set(DictionaryKey(name), &nested, dictionaryType);
    nested->Release();
    return result;
}

bool CASDictionaryWriteDataStream::WriteBinary(const char* name, const void* data, std::uint64_t size)
{
    // The encoder's array is owned here; a null result is stored as an empty text.
    std::unique_ptr<char[]> text(CoreUtilities::Base64Encode(data, size));
    return WriteString(name, text ? text.get() : "");
}

bool CASDictionaryWriteDataStream::WriteString(const char* name, const char* text)
{
    if (!writable || stringType <= 0)
        return false;
    std::string value = text ? text : "";
    writable->Set(DictionaryKey(name), &value, stringType);
    return true;
}

bool CASDictionaryWriteDataStream::WriteDouble(const char* name, const double& value)
{
    if (!writable)
        return false;
    writable->Set(DictionaryKey(name), value);
    return true;
}

bool CASDictionaryWriteDataStream::WriteFloat(const char* name, const float& value)
{
    // Widening is exact, so narrowing the entry on reading returns the same float.
    return WriteDouble(name, static_cast<double>(value));
}

bool CASDictionaryWriteDataStream::WriteInt64(const char* name, const std::int64_t& value)
{
    if (!writable)
        return false;
    // The library's own integer type selects Set's integer overload, which keeps values a double
    // cannot hold, such as 9007199254740993.
    const AS::asINT64 number = value;
    writable->Set(DictionaryKey(name), number);
    return true;
}

bool CASDictionaryWriteDataStream::WriteInt(const char* name, const std::int32_t& value)
{
    return WriteInt64(name, static_cast<std::int64_t>(value));
}

bool CASDictionaryWriteDataStream::WriteBool(const char* name, const bool& value)
{
    if (!writable)
        return false;
    bool flag = value;
    // Passing the type id stores a real bool entry instead of a number; Set wants a mutable
    // pointer, hence the local copy.
    writable->Set(DictionaryKey(name), &flag, AS::asTYPEID_BOOL);
    return true;
}

} // namespace Velmo::AngelScriptEngine
