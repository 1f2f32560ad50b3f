#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Support/ScriptTestEngine.h"
#include "Velmo/AppEngine/Scripting/ASDictionaryDataStream.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace
{

using AngelScript::CScriptDictionary;
using Velmo::AngelScriptEngine::CASDictionaryReadDataStream;
using Velmo::AngelScriptEngine::CASDictionaryWriteDataStream;
using Velmo::Containers::IConstNamedAttributes;

// One value of every kind, and a nested object of the same kind.
struct CValues : Velmo::Serialization::ISerialize, Velmo::Serialization::IDeSerialize
{
    std::string text;
    double real = 0;
    float single = 0;
    std::int64_t wide = 0;
    std::int32_t narrow = 0;
    bool flag = false;
    std::string bytes;
    CValues* child = nullptr;

    bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override
    {
        bool ok = stream.WriteString("text", text.c_str()) && stream.WriteDouble("real", real) &&
                  stream.WriteFloat("single", single) && stream.WriteInt64("wide", wide) &&
                  stream.WriteInt("narrow", narrow) && stream.WriteBool("flag", flag) &&
                  stream.WriteBinary("bytes", bytes.data(), bytes.size());
        return ok && (child == nullptr || stream.WriteObject("child", *child));
    }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream& stream) override
    {
        char* readText = nullptr;
        void* data = nullptr;
        std::uint64_t size = 0;
        bool ok = stream.ReadString("text", &readText) && stream.ReadDouble("real", &real) &&
                  stream.ReadFloat("single", &single) && stream.ReadInt64("wide", &wide) &&
                  stream.ReadInt("narrow", &narrow) && stream.ReadBool("flag", &flag) &&
                  stream.ReadBinary("bytes", &data, &size);
        if (readText != nullptr)
            text = readText;
        if (data != nullptr)
            bytes.assign(static_cast<char*>(data), size);
        delete[] readText;
        delete[] static_cast<char*>(data);
        return ok && (child == nullptr || stream.ReadObject("child", *child));
    }
};

// Reads the nested object under "self" again and again: a dictionary that holds itself.
struct CRecursive : Velmo::Serialization::IDeSerialize
{
    int calls = 0;
    const void* context = nullptr;
    bool DeSerialize(const Velmo::Serialization::IReadDataStream& stream) override
    {
        ++calls;
        context = stream.GetContext();
        return stream.ReadObject("self", *this);
    }
};

class ScriptDictionaryStream : public testing::Test
{
protected:
    ScriptDictionaryStream() : dictionary(CScriptDictionary::Create(engine.Get())) {}
    ~ScriptDictionaryStream() override { dictionary->Release(); }

    void SetString(CScriptDictionary& target, const char* key, std::string value)
    {
        target.Set(key, &value, engine.Get()->GetTypeIdByDecl("string"));
    }
    int TypeOf(const char* key) const { return dictionary->GetTypeId(key); }

    Velmo::Tests::CScriptTestEngine engine;
    CScriptDictionary* dictionary;
};

TEST_F(ScriptDictionaryStream, ValuesAndNestedObjectsRoundTrip)
{
    CValues inner;
    inner.text = "inner";
    inner.narrow = -7;
    CValues values;
    values.text = std::string("h\xC3\xA9llo");
    values.real = 0.1;
    values.single = 1.1f;
    values.wide = std::numeric_limits<std::int64_t>::min();
    values.narrow = std::numeric_limits<std::int32_t>::max();
    values.flag = true;
    values.bytes = std::string("\0\1\2\3\xFF", 5);
    values.child = &inner;
    {
        CASDictionaryWriteDataStream stream(engine.Get(), dictionary);
        ASSERT_TRUE(values.Serialize(stream));
        EXPECT_EQ(stream.GetContext(), nullptr);
    }
    const int stringType = engine.Get()->GetTypeIdByDecl("string");
    EXPECT_EQ(TypeOf("single"), AngelScript::asTYPEID_DOUBLE);
    EXPECT_EQ(TypeOf("narrow"), AngelScript::asTYPEID_INT64);
    EXPECT_EQ(TypeOf("flag"), AngelScript::asTYPEID_BOOL);
    std::string base64;
    ASSERT_TRUE(dictionary->Get("bytes", &base64, stringType));
    EXPECT_EQ(base64, "AAECA/8=");

    CValues innerBack;
    CValues back;
    back.child = &innerBack;
    CASDictionaryReadDataStream stream(engine.Get(), dictionary);
    ASSERT_TRUE(back.DeSerialize(stream));
    EXPECT_EQ(back.text, values.text);
    EXPECT_EQ(back.real, values.real);
    EXPECT_EQ(back.single, values.single);
    EXPECT_EQ(back.wide, values.wide);
    EXPECT_EQ(back.narrow, values.narrow);
    EXPECT_EQ(back.flag, values.flag);
    EXPECT_EQ(back.bytes, values.bytes);
    EXPECT_EQ(innerBack.text, "inner");
    EXPECT_EQ(innerBack.narrow, -7);

    std::uint64_t size = 0;
    EXPECT_TRUE(stream.CopyBinary("bytes", nullptr, &size));
    EXPECT_EQ(size, 5u);
    char small[4];
    size = sizeof small;
    EXPECT_FALSE(stream.CopyBinary("bytes", small, &size));
    EXPECT_EQ(size, 5u);
    char exact[5];
    size = sizeof exact;
    EXPECT_TRUE(stream.CopyBinary("bytes", exact, &size));
    EXPECT_EQ(std::string(exact, 5), values.bytes);
}

// Entries as a script might leave them: texts for numbers, numbers out of range, wrong kinds.
TEST_F(ScriptDictionaryStream, ReadsConvertTextsAndRefuseWhatDoesNotFit)
{
    SetString(*dictionary, "1.5", "1.5");
    SetString(*dictionary, "abc", "abc");
    SetString(*dictionary, "0", "0");
    SetString(*dictionary, "badBase64", "AAE");
    SetString(*dictionary, "badChars", "A!==");
    dictionary->Set("huge", 1e300);
    dictionary->Set("nan", std::numeric_limits<double>::quiet_NaN());
    dictionary->Set("5", AngelScript::asINT64(5));
    dictionary->Set("wide", AngelScript::asINT64(-3000000000LL));
    CASDictionaryReadDataStream stream(engine.Get(), dictionary);

    double real = -1;
    EXPECT_TRUE(stream.ReadDouble("1.5", &real));
    EXPECT_EQ(real, 1.5);
    EXPECT_TRUE(stream.ReadDouble("5", &real));
    EXPECT_EQ(real, 5);
    real = -1;
    EXPECT_FALSE(stream.ReadDouble("abc", &real));
    EXPECT_FALSE(stream.ReadDouble("missing", &real));
    EXPECT_EQ(real, -1) << "failed reads leave the output";

    float single = -1;
    EXPECT_FALSE(stream.ReadFloat("huge", &single));
    EXPECT_EQ(single, -1);

    std::int32_t narrow = -1;
    std::int64_t wide = -1;
    for (const char* key : {"huge", "nan", "abc", "wide"})
        EXPECT_FALSE(stream.ReadInt(key, &narrow)) << key;
    EXPECT_FALSE(stream.ReadInt64("huge", &wide));
    EXPECT_FALSE(stream.ReadInt64("nan", &wide));
    EXPECT_EQ(narrow, -1);
    EXPECT_TRUE(stream.ReadInt64("wide", &wide));
    EXPECT_EQ(wide, -3000000000LL);
    EXPECT_TRUE(stream.ReadInt("1.5", &narrow));
    EXPECT_EQ(narrow, 1);

    bool flag = true;
    EXPECT_TRUE(stream.ReadBool("0", &flag));
    EXPECT_FALSE(flag) << "the text \"0\" is false, not a non-null object";
    EXPECT_TRUE(stream.ReadBool("5", &flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(stream.ReadBool("abc", &flag));

    char* text = nullptr;
    EXPECT_FALSE(stream.ReadString("5", &text));
    EXPECT_EQ(text, nullptr);

    void* data = nullptr;
    std::uint64_t size = 0;
    for (const char* key : {"badBase64", "badChars", "5", "missing"})
    {
        EXPECT_FALSE(stream.ReadBinary(key, &data, &size)) << key;
        EXPECT_EQ(data, nullptr);
    }
    size = 9;
    EXPECT_FALSE(stream.CopyBinary("missing", nullptr, &size));
    EXPECT_EQ(size, 9u);

    CRecursive never;
    EXPECT_FALSE(stream.ReadObject("abc", never));
    EXPECT_EQ(never.calls, 0) << "a string is no nested object";

    const CASDictionaryReadDataStream noDictionary(engine.Get(), nullptr);
    EXPECT_FALSE(noDictionary.ReadDouble("1.5", &real));
    EXPECT_EQ(noDictionary.GetContext(), nullptr);
    CASDictionaryWriteDataStream noTarget(engine.Get(), nullptr);
    EXPECT_FALSE(noTarget.WriteInt("x", 1));
}

TEST_F(ScriptDictionaryStream, SelfHoldingDictionaryStopsAtTheNestingLimit)
{
    const int handleType = engine.Get()->GetTypeIdByDecl("dictionary@");
    dictionary->Set("self", &dictionary, handleType);
    CRecursive reader;
    {
        CASDictionaryReadDataStream stream(engine.Get(), dictionary);
        EXPECT_FALSE(stream.ReadObject("self", reader));
    }
    EXPECT_EQ(reader.calls, CASDictionaryReadDataStream::kMaxNesting);
    dictionary->Delete("self");
}

TEST_F(ScriptDictionaryStream, ContextComesFromTheRootMetadata)
{
    const int handleType = engine.Get()->GetTypeIdByDecl("dictionary@");
    CScriptDictionary* metadata = CScriptDictionary::Create(engine.Get());
    SetString(*metadata, "ApplicativeContext", "Preset");
    metadata->Set("number", AngelScript::asINT64(3));
    dictionary->Set("[@METADATA]", &metadata, handleType);
    metadata->Release();
    CScriptDictionary* nested = CScriptDictionary::Create(engine.Get());
    dictionary->Set("self", &nested, handleType);
    nested->Release();

    CASDictionaryReadDataStream stream(engine.Get(), dictionary);
    const auto* context = static_cast<const IConstNamedAttributes*>(stream.GetContext());
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->GetValue("ApplicativeContext"), "Preset");
    EXPECT_EQ(context->GetValue("number"), nullptr) << "only texts";

    CRecursive reader;
    stream.ReadObject("self", reader);
    EXPECT_EQ(reader.context, context) << "nested reads see the root's context";

    struct CContextProbe : Velmo::Serialization::ISerialize
    {
        mutable const void* seen = this;
        bool Serialize(Velmo::Serialization::IWriteDataStream& stream) const override
        {
            seen = stream.GetContext();
            return true;
        }
    } probe;
    CASDictionaryWriteDataStream writer(engine.Get(), dictionary);
    EXPECT_NE(writer.GetContext(), nullptr);
    EXPECT_TRUE(writer.WriteObject("written", probe));
    EXPECT_EQ(probe.seen, nullptr) << "nested writes are their own roots";
}

} // namespace
