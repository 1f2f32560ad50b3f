// Named-value streams over script dictionaries: typed entries, the text fallback of reads,
// Base64 blocks, nested objects and the "[@METADATA]" context.

#include <gtest/gtest.h>

#include <angelscript/scriptdictionary.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Support/ScriptTestEngine.h"
#include "Velmo/AppEngine/Scripting/ASDictionaryDataStream.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Tests::ASDictionaryStreamTests
{
namespace
{

namespace AS = AngelScript;
using AngelScriptEngine::CASDictionaryReadDataStream;
using AngelScriptEngine::CASDictionaryWriteDataStream;

// Writes and reads named values through streams over a script dictionary and checks both the
// stream results and the entries stored underneath. This wrapper holds one reference to a
// dictionary, taken on creation and released on destruction, so a dictionary stored elsewhere
// lives on through the references held there. Writers and readers work on the same root
// dictionary, which lets a test write with one and read with the other, or place entries directly
// to reach the text fallback. Nested objects go through small adapters whose bodies each test
// supplies.
struct SDictionary
{
    explicit SDictionary(AS::asIScriptEngine* engine) : dictionary(AS::CScriptDictionary::Create(engine)) {}
    ~SDictionary() { dictionary->Release(); }
    AS::CScriptDictionary* dictionary;
};

// Forwards to a body that can be swapped between calls, so one reader serves several checks. The
// body must be set before the stream uses it, since calling an empty std::function throws.
struct CReader : Serialization::IDeSerialize
{
    std::function<bool(const Serialization::IReadDataStream&)> body;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return body(stream); }
};

// The writing counterpart of the reader above. Serialize is const, but a std::function can still
// be called there and may change what its lambda captured by reference.
struct CWriter : Serialization::ISerialize
{
    std::function<bool(Serialization::IWriteDataStream&)> body;
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return body(stream); }
};

// Streams hand out their context as an untyped pointer, so the cast relies on it pointing at the
// named-attributes interface. A null context gives null, just as an unknown name does.
const char* ContextValue(const void* context, const char* name)
{
    return context ? static_cast<const Containers::IConstNamedAttributes*>(context)->GetValue(name) : nullptr;
}

class ASDictionaryDataStreamTest : public ::testing::Test
{
protected:
    // The order of these members matters: the engine pointer comes from the script object, and the
    // dictionary and type id need the engine. Destruction runs backwards, so the dictionary is
    // released while the engine still exists.
    CScriptTestEngine script;
    AS::asIScriptEngine* engine = script.Get();
    SDictionary root{engine};
    int stringType = engine->GetTypeIdByDecl("string");

    void SetText(const char* key, const std::string& text)
    {
        // Set takes the address of a string object along with its type id, hence the local
        // std::string.
        std::string value = text;
        root.dictionary->Set(key, &value, stringType);
    }
};

TEST_F(ASDictionaryDataStreamTest, ScalarsRoundTripAndWidenTheirTypes)
{
    CASDictionaryWriteDataStream writer(engine, root.dictionary, nullptr);
    EXPECT_TRUE(writer.WriteFloat("f", 0.3f));
    EXPECT_TRUE(writer.WriteInt("i", -7));
    EXPECT_TRUE(writer.WriteBool("b", true));
    EXPECT_TRUE(writer.WriteString("s", "text"));
    EXPECT_TRUE(writer.WriteString("s", "again")); // replaces
    // The dictionary keeps numbers in their wide forms, so a float is stored as a double and a
    // 32-bit integer as a 64-bit one. The reads below narrow them again.
    EXPECT_EQ(root.dictionary->GetTypeId("f"), AS::asTYPEID_DOUBLE);
    EXPECT_EQ(root.dictionary->GetTypeId("i"), AS::asTYPEID_INT64);

    const CASDictionaryReadDataStream reader(engine, root.dictionary, nullptr);
    float f = 0;
    std::int32_t i = 0;
    bool b = false;
    char* text = nullptr;
    EXPECT_TRUE(reader.ReadFloat("f", &f));
    // Exact comparison works because each float converts to double and back without loss.
    EXPECT_EQ(f, 0.3f);
    EXPECT_TRUE(reader.ReadInt("i", &i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(reader.ReadBool("b", &b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(reader.ReadString("s", &text));
    // The returned text is an array owned by the caller, so the unique_ptr takes it over to free
    // it.
    EXPECT_STREQ(std::unique_ptr<char[]>(text).get(), "again");
    double missing = 4;
    // A missing key fails and leaves the caller's variable as it was, so a preset default
    // survives.
    EXPECT_FALSE(reader.ReadDouble("nope", &missing));
    EXPECT_EQ(missing, 4);
}

TEST_F(ASDictionaryDataStreamTest, ReadsFallBackToParsingTexts)
{
    // Number reads accept a leading number and ignore what follows, so "2x" gives 2, while a text
    // without one fails. Bool reads are stricter: of these texts only "0" and "1" pass, and "1.5"
    // and "2x" do not.
    const struct
    {
        const char* text;
        bool doubleRead;
        double value;
        bool boolRead;
    } cases[] = {
        {"1.5", true, 1.5, false}, {"1", true, 1, true}, {"0", true, 0, true}, {"abc", false, 0, false},
        {"2x", true, 2, false},    {"", false, 0, false},
    };
    const CASDictionaryReadDataStream reader(engine, root.dictionary, nullptr);
    for (const auto& c : cases)
    {
        SetText("v", c.text);
        // The -1 is not a result of any case, so finding it afterwards shows that a failed read
        // did not touch the variable.
        double value = -1;
        bool flag = false;
        EXPECT_EQ(reader.ReadDouble("v", &value), c.doubleRead) << c.text;
        EXPECT_EQ(value, c.doubleRead ? c.value : -1) << c.text;
        EXPECT_EQ(reader.ReadBool("v", &flag), c.boolRead) << c.text;
    }
}

TEST_F(ASDictionaryDataStreamTest, BinaryBlocksAreBase64Texts)
{
    const unsigned char bytes[5] = {1, 2, 3, 250, 255};
    CASDictionaryWriteDataStream writer(engine, root.dictionary, nullptr);
    EXPECT_TRUE(writer.WriteBinary("bin", bytes, sizeof bytes));
    std::string text;
    ASSERT_TRUE(root.dictionary->Get("bin", &text, stringType));
    // Base64 turns every started group of 3 bytes into 4 characters: 5 bytes make two groups, so 8
    // characters, and the one byte lacking in the second group becomes a single "=".
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(text.back(), '=');

    const CASDictionaryReadDataStream reader(engine, root.dictionary, nullptr);
    std::uint64_t size = 0;
    // A null buffer asks only for the size. With a buffer, size goes in as its capacity and comes
    // back as the size needed, so the 4-byte buffer fails but still learns that 5 bytes are
    // required.
    EXPECT_TRUE(reader.CopyBinary("bin", nullptr, &size));
    EXPECT_EQ(size, 5u);
    unsigned char small[4] = {};
    size = sizeof small;
    EXPECT_FALSE(reader.CopyBinary("bin", small, &size));
    EXPECT_EQ(size, 5u);
    void* data = nullptr;
    ASSERT_TRUE(reader.ReadBinary("bin", &data, &size));
    // ReadBinary allocates the block and leaves it to the caller, who frees it as a char array.
    std::unique_ptr<char[]> owned(static_cast<char*>(data));
    ASSERT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(data, bytes, 5), 0);

    SetText("bad", "abcde"); // not a multiple of 4: no data, but the entry was a text
    // Any non-null address will do here: it shows that the read sets the pointer to null itself.
    data = &size;
    EXPECT_TRUE(reader.ReadBinary("bad", &data, &size));
    EXPECT_EQ(data, nullptr);
}

TEST_F(ASDictionaryDataStreamTest, ObjectsNestAndSeeTheRootContext)
{
    {
        // The wrapper gives up its reference at the end of this block. The metadata stays alive
        // through the handle stored in the root, which is why the entry is set with the
        // "dictionary@" type.
        SDictionary metadata(engine);
        std::string preset = "Preset";
        metadata.dictionary->Set("ApplicativeContext", &preset, stringType);
        metadata.dictionary->Set("number", AS::asINT64(3));
        root.dictionary->Set("[@METADATA]", &metadata.dictionary, engine->GetTypeIdByDecl("dictionary@"));
    }
    CWriter writer;
    // Starts as a non-null address, so the null found later proves that the body ran and was given
    // no context.
    const void* writtenContext = &writer;
    writer.body = [&](Serialization::IWriteDataStream& stream) {
        writtenContext = stream.GetContext();
        return stream.WriteDouble("x", 2);
    };
    CASDictionaryWriteDataStream out(engine, root.dictionary, nullptr);
    ASSERT_TRUE(out.WriteObject("child", writer));
    EXPECT_EQ(writtenContext, nullptr); // a new dictionary has no metadata
    EXPECT_STREQ(ContextValue(out.GetContext(), "ApplicativeContext"), "Preset");
    writer.body = [](Serialization::IWriteDataStream&) { return false; };
    // A body that reports failure makes WriteObject fail, and no half-written entry is left under
    // the key.
    EXPECT_FALSE(out.WriteObject("failed", writer));
    EXPECT_FALSE(root.dictionary->Exists("failed"));

    const CASDictionaryReadDataStream in(engine, root.dictionary, nullptr);
    EXPECT_STREQ(ContextValue(in.GetContext(), "ApplicativeContext"), "Preset");
    // The context exposes text entries only, so the integer stored under "number" reads as null.
    EXPECT_EQ(ContextValue(in.GetContext(), "number"), nullptr);
    CReader reader;
    double x = 0;
    const char* nestedContext = nullptr;
    reader.body = [&](const Serialization::IReadDataStream& stream) {
        // The child has no metadata of its own, yet its read stream passes on the context of the
        // root. The write stream for a new child above behaves differently and has none.
        nestedContext = ContextValue(stream.GetContext(), "ApplicativeContext");
        return stream.ReadDouble("x", &x);
    };
    EXPECT_TRUE(in.ReadObject("child", reader));
    EXPECT_EQ(x, 2);
    EXPECT_STREQ(nestedContext, "Preset");

    SetText("text", "not an object");
    bool called = false;
    // The assignment is intended: it records the call and returns true, so a false result below
    // can come only from ReadObject itself, for an entry of another type or a missing key.
    reader.body = [&](const Serialization::IReadDataStream&) { return called = true; };
    EXPECT_FALSE(in.ReadObject("text", reader));
    EXPECT_FALSE(in.ReadObject("missing", reader));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace Velmo::Tests::ASDictionaryStreamTests
