#pragma once

// Named-value streams over a script dictionary, so that scripts can save model values into
// dictionaries, inspect or edit them and load them back. One entry per named value: texts
// as "string", doubles and floats as "double", integers as "int64", booleans as "bool",
// byte blocks as standard Base64 "string"s, objects as nested "dictionary@". Reads fall
// back to parsing a "string" entry (classic locale). The serialization context is the
// root dictionary's "[@METADATA]" entry, a dictionary of texts.
//
// A stream lives for one serialization call inside the script call that asked for it, on
// that thread; the dictionary must outlive it.

#include <cstdint>
#include <memory>

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace AngelScript
{
class asIScriptEngine;
class CScriptDictionary;
} // namespace AngelScript

namespace Velmo::Containers
{
class CNamedAttributes;
}

namespace Velmo::AngelScriptEngine
{

namespace Detail
{
// What both directions share: the dictionary, the root stream and its context.
class CASDictionaryStreamBase
{
public:
    CASDictionaryStreamBase(AngelScript::asIScriptEngine* engine, const AngelScript::CScriptDictionary* dictionary,
                            const CASDictionaryStreamBase* root);
    CASDictionaryStreamBase(const CASDictionaryStreamBase&) = delete;
    CASDictionaryStreamBase& operator=(const CASDictionaryStreamBase&) = delete;
    ~CASDictionaryStreamBase();

    // The root's context attributes (IConstNamedAttributes), or null.
    const void* GetContextAttributes() const;

protected:
    AngelScript::asIScriptEngine* engine;
    const AngelScript::CScriptDictionary* dictionary;
    mutable std::unique_ptr<Containers::CNamedAttributes> context;
    const CASDictionaryStreamBase* root;
    int stringType;
    int dictionaryType;
};
} // namespace Detail

class CASDictionaryReadDataStream : public Detail::CASDictionaryStreamBase,
                                    public virtual Serialization::IReadDataStream
{
public:
    // `root` null: the stream is its own root.
    CASDictionaryReadDataStream(AngelScript::asIScriptEngine* engine, const AngelScript::CScriptDictionary* dictionary,
                                const CASDictionaryReadDataStream* root);

    bool IsPartial() const override { return false; }
    bool ReadObject(const char* name, Serialization::IDeSerialize& object) const override;
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override;
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override;
    bool ReadString(const char* name, char** text) const override;
    bool ReadDouble(const char* name, double* value) const override;
    bool ReadFloat(const char* name, float* value) const override;
    bool ReadInt64(const char* name, std::int64_t* value) const override;
    bool ReadInt(const char* name, std::int32_t* value) const override;
    bool ReadBool(const char* name, bool* value) const override;
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override;
    const void* GetContext() const override { return GetContextAttributes(); }

private:
    bool ReadText(const char* name, std::string& text) const;
};

class CASDictionaryWriteDataStream : public Detail::CASDictionaryStreamBase,
                                     public virtual Serialization::IWriteDataStream
{
public:
    CASDictionaryWriteDataStream(AngelScript::asIScriptEngine* engine, AngelScript::CScriptDictionary* dictionary,
                                 const CASDictionaryWriteDataStream* root);

    bool WriteObject(const char* name, const Serialization::ISerialize& object) override;
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteInt64(const char* name, const std::int64_t& value) override;
    bool WriteInt(const char* name, const std::int32_t& value) override;
    bool WriteBool(const char* name, const bool& value) override;
    const void* GetContext() const override { return GetContextAttributes(); }

private:
    AngelScript::CScriptDictionary* writable;
};

} // namespace Velmo::AngelScriptEngine
