#include "Velmo/AppEngine/Scripting/ASDictionaryDataStream.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/Base64.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

using AngelScript::CScriptDictionary;

constexpr char DictionaryMetadataKey[] = "[@METADATA]";

std::string DictionaryKey(const char* name)
{
    return name != nullptr ? name : "";
}

bool IsPrimitiveEntry(int typeId)
{
    return typeId >= 0 && (typeId & AngelScript::asTYPEID_MASK_OBJECT) == 0;
}

// Extraction from `text` in the "C" locale; trailing characters are ignored.
template <class T>
bool ParseDictionaryText(const std::string& text, T& value)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    T parsed{};
    stream >> parsed;
    if (stream.fail() || stream.bad())
        return false;
    value = parsed;
    return true;
}

// The nested dictionary under `key` (a new reference), or null.
CScriptDictionary* NestedScriptDictionary(const CScriptDictionary& dictionary, const std::string& key, int dictionaryType)
{
    if (dictionaryType < 0 || !dictionary.Exists(key) ||
        (dictionary.GetTypeId(key) & AngelScript::asTYPEID_MASK_OBJECT) == 0)
        return nullptr;
    CScriptDictionary* nested = nullptr;
    if (!dictionary.Get(key, &nested, dictionaryType))
        return nullptr;
    return nested;
}

// The texts of the metadata dictionary of `dictionary`, or null when it has none.
std::unique_ptr<Containers::CNamedAttributes> ReadDictionaryMetadata(const CScriptDictionary& dictionary,
                                                                    int stringType, int dictionaryType)
{
    CScriptDictionary* metadata = NestedScriptDictionary(dictionary, DictionaryMetadataKey, dictionaryType);
    if (metadata == nullptr)
        return nullptr;
    auto attributes = std::make_unique<Containers::CNamedAttributes>();
    std::string value;
    for (auto entry = metadata->begin(); entry != metadata->end(); entry++)
        if (stringType >= 0 && entry.GetValue(&value, stringType))
            attributes->SetValue(entry.GetKey().c_str(), value.c_str());
    metadata->Release();
    return attributes;
}

} // namespace

// --- reading ---

CASDictionaryReadDataStream::CASDictionaryReadDataStream(AngelScript::asIScriptEngine* engine,
                                                         const CScriptDictionary* dictionary,
                                                         const CASDictionaryReadDataStream* root)
    : engine(engine), dictionary(dictionary), root(root != nullptr ? root : this),
      stringType(engine != nullptr ? engine->GetTypeIdByDecl("string") : -1),
      dictionaryType(engine != nullptr ? engine->GetTypeIdByDecl("dictionary@") : -1)
{
}

CASDictionaryReadDataStream::~CASDictionaryReadDataStream() = default;

bool CASDictionaryReadDataStream::ReadText(const char* name, std::string& text) const
{
    const std::string key = DictionaryKey(name);
    return dictionary != nullptr && stringType >= 0 && dictionary->Exists(key) && dictionary->GetTypeId(key) == stringType &&
           dictionary->Get(key, &text, stringType);
}

// A number entry as double, else the entry's text parsed.
bool CASDictionaryReadDataStream::ReadNumber(const char* name, double& value) const
{
    const std::string key = DictionaryKey(name);
    if (dictionary != nullptr && IsPrimitiveEntry(dictionary->GetTypeId(key)))
    {
        double stored = 0;
        if (dictionary->Get(key, stored))
        {
            value = stored;
            return true;
        }
    }
    std::string text;
    return ReadText(name, text) && ParseDictionaryText(text, value);
}

bool CASDictionaryReadDataStream::ReadObject(const char* name, Serialization::IDeSerialize& object) const
{
    if (depth >= kMaxNesting)
        return false;
    CScriptDictionary* nested = NestedScriptDictionary(*dictionary, DictionaryKey(name), dictionaryType);
    if (nested == nullptr)
        return false;
    bool result = false;
    {
        CASDictionaryReadDataStream stream(engine, nested, root);
        stream.depth = depth + 1;
        result = object.DeSerialize(stream);
    }
    nested->Release();
    return result;
}

bool CASDictionaryReadDataStream::ReadBinary(const char* name, void** data, std::uint64_t* size) const
{
    std::string text;
    if (data == nullptr || size == nullptr || !ReadText(name, text))
        return false;
    std::uint64_t length = 0;
    unsigned char* bytes = CoreUtilities::Base64Decode(text.c_str(), length);
    if (bytes == nullptr)
        return false;
    *data = bytes;
    *size = length;
    return true;
}

bool CASDictionaryReadDataStream::ReadBinary(const char* name, void** data, std::int32_t* size) const
{
    void* bytes = nullptr;
    std::uint64_t length = 0;
    if (size == nullptr || !ReadBinary(name, &bytes, &length))
        return false;
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    {
        delete[] static_cast<unsigned char*>(bytes);
        return false;
    }
    *data = bytes;
    *size = static_cast<std::int32_t>(length);
    return true;
}

bool CASDictionaryReadDataStream::CopyBinary(const char* name, void* buffer, std::uint64_t* size) const
{
    std::string text;
    if (size == nullptr || !ReadText(name, text))
        return false;
    // Length first: a malformed text has none to report.
    if (text.size() % 4 != 0)
        return false;
    const std::uint64_t length = CoreUtilities::Base64DecodedLength(text.c_str());
    if (buffer == nullptr || *size < length)
    {
        *size = length;
        return buffer == nullptr;
    }
    const std::int64_t written = CoreUtilities::Base64Decode(text.c_str(), buffer, *size);
    if (written < 0)
        return false;
    *size = static_cast<std::uint64_t>(written);
    return true;
}

bool CASDictionaryReadDataStream::ReadString(const char* name, char** text) const
{
    std::string value;
    if (text == nullptr || !ReadText(name, value))
        return false;
    char* copy = new char[value.size() + 1];
    std::memcpy(copy, value.data(), value.size());
    copy[value.size()] = '\0';
    *text = copy;
    return true;
}

bool CASDictionaryReadDataStream::ReadDouble(const char* name, double* value) const
{
    double read = 0;
    if (value == nullptr || !ReadNumber(name, read))
        return false;
    *value = read;
    return true;
}

bool CASDictionaryReadDataStream::ReadFloat(const char* name, float* value) const
{
    double read = 0;
    if (value == nullptr || !ReadNumber(name, read))
        return false;
    if (std::isfinite(read) && std::fabs(read) > std::numeric_limits<float>::max())
        return false;
    *value = static_cast<float>(read);
    return true;
}

bool CASDictionaryReadDataStream::ReadInt64(const char* name, std::int64_t* value) const
{
    if (value == nullptr || dictionary == nullptr)
        return false;
    const std::string key = DictionaryKey(name);
    const int typeId = dictionary->GetTypeId(key);
    if (typeId == AngelScript::asTYPEID_DOUBLE || typeId == AngelScript::asTYPEID_FLOAT)
    {
        // The dictionary's own conversion is undefined for values out of range.
        double stored = 0;
        if (!dictionary->Get(key, stored) || !std::isfinite(stored) || stored < -9223372036854775808.0 ||
            stored >= 9223372036854775808.0)
            return false;
        *value = static_cast<std::int64_t>(stored);
        return true;
    }
    if (IsPrimitiveEntry(typeId))
    {
        AngelScript::asINT64 stored = 0;
        if (dictionary->Get(key, stored))
        {
            *value = stored;
            return true;
        }
    }
    std::string text;
    std::int64_t parsed = 0;
    if (!ReadText(name, text) || !ParseDictionaryText(text, parsed))
        return false;
    *value = parsed;
    return true;
}

bool CASDictionaryReadDataStream::ReadInt(const char* name, std::int32_t* value) const
{
    std::int64_t read = 0;
    if (value == nullptr || !ReadInt64(name, &read) || read < std::numeric_limits<std::int32_t>::min() ||
        read > std::numeric_limits<std::int32_t>::max())
        return false;
    *value = static_cast<std::int32_t>(read);
    return true;
}

bool CASDictionaryReadDataStream::ReadBool(const char* name, bool* value) const
{
    if (value == nullptr || dictionary == nullptr)
        return false;
    const std::string key = DictionaryKey(name);
    // Only plain values convert: the dictionary would read any object as true.
    if (IsPrimitiveEntry(dictionary->GetTypeId(key)))
    {
        bool stored = false;
        if (dictionary->Get(key, &stored, AngelScript::asTYPEID_BOOL))
        {
            *value = stored;
            return true;
        }
    }
    std::string text;
    bool parsed = false;
    if (!ReadText(name, text) || !ParseDictionaryText(text, parsed))
        return false;
    *value = parsed;
    return true;
}

const void* CASDictionaryReadDataStream::GetContext() const
{
    if (root != this)
        return root->GetContext();
    if (!context && dictionary != nullptr)
        context = ReadDictionaryMetadata(*dictionary, stringType, dictionaryType);
    return context ? static_cast<const Containers::IConstNamedAttributes*>(context.get()) : nullptr;
}

// --- writing ---

CASDictionaryWriteDataStream::CASDictionaryWriteDataStream(AngelScript::asIScriptEngine* engine,
                                                           CScriptDictionary* dictionary,
                                                           const CASDictionaryWriteDataStream* root)
    : engine(engine), dictionary(dictionary), root(root != nullptr ? root : this),
      stringType(engine != nullptr ? engine->GetTypeIdByDecl("string") : -1),
      dictionaryType(engine != nullptr ? engine->GetTypeIdByDecl("dictionary@") : -1)
{
}

CASDictionaryWriteDataStream::~CASDictionaryWriteDataStream() = default;

bool CASDictionaryWriteDataStream::WriteObject(const char* name, const Serialization::ISerialize& object)
{
    if (engine == nullptr || dictionary == nullptr || dictionaryType < 0)
        return false;
    CScriptDictionary* nested = CScriptDictionary::Create(engine);
    if (nested == nullptr)
        return false;
    bool result = false;
    {
        CASDictionaryWriteDataStream stream(engine, nested);
        result = object.Serialize(stream);
    }
    if (result)
        dictionary->Set(DictionaryKey(name), &nested, dictionaryType);
    nested->Release();
    return result;
}

bool CASDictionaryWriteDataStream::WriteBinary(const char* name, const void* data, std::uint64_t size)
{
    if (data == nullptr && size != 0)
        return false;
    char* text = CoreUtilities::Base64Encode(data, size);
    const bool written = WriteString(name, text);
    delete[] text;
    return written;
}

bool CASDictionaryWriteDataStream::WriteString(const char* name, const char* text)
{
    if (dictionary == nullptr || stringType < 0)
        return false;
    std::string value = text != nullptr ? text : "";
    dictionary->Set(DictionaryKey(name), &value, stringType);
    return true;
}

bool CASDictionaryWriteDataStream::WriteDouble(const char* name, const double& value)
{
    if (dictionary == nullptr)
        return false;
    dictionary->Set(DictionaryKey(name), value);
    return true;
}

bool CASDictionaryWriteDataStream::WriteFloat(const char* name, const float& value)
{
    return WriteDouble(name, static_cast<double>(value));
}

bool CASDictionaryWriteDataStream::WriteInt64(const char* name, const std::int64_t& value)
{
    if (dictionary == nullptr)
        return false;
    const AngelScript::asINT64 stored = value;
    dictionary->Set(DictionaryKey(name), stored);
    return true;
}

bool CASDictionaryWriteDataStream::WriteInt(const char* name, const std::int32_t& value)
{
    return WriteInt64(name, static_cast<std::int64_t>(value));
}

bool CASDictionaryWriteDataStream::WriteBool(const char* name, const bool& value)
{
    if (dictionary == nullptr)
        return false;
    bool stored = value;
    dictionary->Set(DictionaryKey(name), &stored, AngelScript::asTYPEID_BOOL);
    return true;
}

const void* CASDictionaryWriteDataStream::GetContext() const
{
    if (root != this)
        return root->GetContext();
    if (!context && dictionary != nullptr)
        context = ReadDictionaryMetadata(*dictionary, stringType, dictionaryType);
    return context ? static_cast<const Containers::IConstNamedAttributes*>(context.get()) : nullptr;
}

} // namespace Velmo::AngelScriptEngine
