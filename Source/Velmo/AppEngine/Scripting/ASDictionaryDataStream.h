#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// Named-value streams over a script "dictionary", so that scripts can save model values
// into dictionaries, edit them and load them back. One entry per value: strings as
// "string", doubles and floats as "double", integers as "int64", booleans as "bool", byte
// blocks as standard Base64 text, objects as nested "dictionary@". Reads fall back to
// parsing the entry's text (C locale) when it is not of the wanted kind. The serialization
// context (GetContext, an IConstNamedAttributes) comes from the root dictionary's entry
// "[@METADATA]": a dictionary of texts.
//
// A stream lives for one serialization call on the thread of that call; the dictionary is
// not owned and must outlive it.
class CASDictionaryReadDataStream : public Serialization::IReadDataStream
{
public:
    // `root` is the stream of the outermost dictionary; null makes this stream its own root.
    // Every read fails when `dictionary` is null.
    CASDictionaryReadDataStream(AngelScript::asIScriptEngine* engine, const AngelScript::CScriptDictionary* dictionary,
                                const CASDictionaryReadDataStream* root = nullptr);
    CASDictionaryReadDataStream(const CASDictionaryReadDataStream&) = delete;
    CASDictionaryReadDataStream& operator=(const CASDictionaryReadDataStream&) = delete;
    ~CASDictionaryReadDataStream() override;

    // Script dictionaries hold whatever the script put in them: always a full stream.
    bool IsPartial() const override { return false; }
    // Fails for a missing or non-dictionary entry, and below kMaxNesting levels (a
    // dictionary that holds itself).
    bool ReadObject(const char* name, Serialization::IDeSerialize& object) const override;
    // Fails unless the entry is a string of well-formed Base64.
    bool ReadBinary(const char* name, void** data, std::uint64_t* size) const override;
    bool ReadBinary(const char* name, void** data, std::int32_t* size) const override;
    bool ReadString(const char* name, char** text) const override;
    bool ReadDouble(const char* name, double* value) const override;
    // Fails for a finite value beyond the range of float.
    bool ReadFloat(const char* name, float* value) const override;
    // Numbers are truncated towards zero; one out of range (or not a number) fails rather
    // than wraps.
    bool ReadInt64(const char* name, std::int64_t* value) const override;
    bool ReadInt(const char* name, std::int32_t* value) const override;
    // A "bool" or a number entry (non-zero is true), or the text "0" or "1".
    bool ReadBool(const char* name, bool* value) const override;
    bool CopyBinary(const char* name, void* buffer, std::uint64_t* size) const override;
    const void* GetContext() const override;

    static constexpr int kMaxNesting = 64;

private:
    bool ReadText(const char* name, std::string& text) const;
    bool ReadNumber(const char* name, double& value) const;

    AngelScript::asIScriptEngine* engine;
    const AngelScript::CScriptDictionary* dictionary;
    const CASDictionaryReadDataStream* root;
    int stringType;
    int dictionaryType;
    int depth = 0;
    mutable std::unique_ptr<Containers::CNamedAttributes> context;
};

class CASDictionaryWriteDataStream : public Serialization::IWriteDataStream
{
public:
    // As the read stream; nested writes (WriteObject) are their own roots. Every write fails
    // when `dictionary` is null.
    CASDictionaryWriteDataStream(AngelScript::asIScriptEngine* engine, AngelScript::CScriptDictionary* dictionary,
                                 const CASDictionaryWriteDataStream* root = nullptr);
    CASDictionaryWriteDataStream(const CASDictionaryWriteDataStream&) = delete;
    CASDictionaryWriteDataStream& operator=(const CASDictionaryWriteDataStream&) = delete;
    ~CASDictionaryWriteDataStream() override;

    // Stores a new dictionary under `name` when `object` serialized itself into it.
    bool WriteObject(const char* name, const Serialization::ISerialize& object) override;
    bool WriteBinary(const char* name, const void* data, std::uint64_t size) override;
    bool WriteString(const char* name, const char* text) override;
    bool WriteDouble(const char* name, const double& value) override;
    bool WriteFloat(const char* name, const float& value) override;
    bool WriteInt64(const char* name, const std::int64_t& value) override;
    bool WriteInt(const char* name, const std::int32_t& value) override;
    bool WriteBool(const char* name, const bool& value) override;
    const void* GetContext() const override;

private:
    AngelScript::asIScriptEngine* engine;
    AngelScript::CScriptDictionary* dictionary;
    const CASDictionaryWriteDataStream* root;
    int stringType;
    int dictionaryType;
    mutable std::unique_ptr<Containers::CNamedAttributes> context;
};

} // namespace Velmo::AngelScriptEngine
