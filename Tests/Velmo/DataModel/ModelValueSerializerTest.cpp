/*
 * Tests how stored values are read back into curves, custom properties and strings when the stream
 * is incomplete, names an unknown class or holds a null text. Streams that a serializer would not
 * produce are written by hand through CWriter, and CPartialView presents the same data as a
 * partial stream. The recurring rule is that a partial stream may leave the current value in
 * place, while a full stream that cannot be read fails and resets it. For custom properties a
 * recording callback also shows whether a new value was created.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "ModelObjectKinds.h"
#include "Velmo/DataModel/Objects/CustomPropertyDeSerializer.h"
#include "Velmo/DataModel/Objects/ModelTypedValueSerializer.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::Tests
{
namespace
{

using namespace DataModel;
using Serialization::CMemDataObject;
using Serialization::Testing::CPartialView;

// Writes whatever the test wants as an object's content.
class CWriter : public Serialization::ISerialize
{
public:
    // The function's result becomes the result of Serialize, so a failed write inside a test's
    // lambda is reported to the stream that called it.
    explicit CWriter(std::function<bool(Serialization::IWriteDataStream&)> write) : write(std::move(write)) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return write(stream); }

private:
    std::function<bool(Serialization::IWriteDataStream&)> write;
};

// A stored curve value whose class the registry does not know.
CMemDataObject UnknownTypeValue()
{
    // The stored object says that it is not null and names a class, but has no content after that.
    // The && stops at the first write that fails.
    CMemDataObject stored;
    stored.WriteObject("value", CWriter([](Serialization::IWriteDataStream& stream) {
                           return stream.WriteBool("isNull", false) &&
                                  stream.WriteString("type", "{00000000-0000-0000-0000-000000000000}");
                       }));
    return stored;
}

// The partial read runs first because it must leave 2 untouched; the full read then fails and
// takes the curve to state 0.
TEST(ModelValueSerializerTest, UnknownStoredClassResetsOnFullStreamsAndKeepsOnPartialOnes)
{
    std::unique_ptr<Kinds::Curve::Object> curve(Kinds::Curve::Create());
    ModelTypedValueDeSerializer<ICaptureCurve> reader(*curve);
    const CMemDataObject stored = UnknownTypeValue();

    Kinds::Curve::Set(*curve, 2);
    EXPECT_TRUE(reader.DeSerializeValue(CPartialView(stored)));
    EXPECT_EQ(Kinds::Curve::Which(*curve), 2);
    EXPECT_FALSE(reader.DeSerializeValue(stored));
    EXPECT_EQ(Kinds::Curve::Which(*curve), 0);
}

// A custom property with metadata, read through a deserializer with a recording callback.
struct CustomPropertyDeSerializerTest : ::testing::Test
{
    CustomPropertyDeSerializerTest()
    {
        const CScriptedMetadata metadata(script);
        property->GetInfo().SetMetadata(&metadata);
    }

    // The property's value 2, stored by the property's own serializer.
    CMemDataObject StoredValue2()
    {
        // The property itself is left at value 2, so a test has to set another value before it
        // reads the stored data back.
        Kinds::Property::Set(*property, 1);
        Kinds::Property::Set(*property, 2);
        CMemDataObject stored;
        // EXPECT_TRUE is needed here, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(ModelTypedValueSerializer<IConstCaptureCustomProperty>(*property).SerializeValue(stored));
        return stored;
    }

    SMetadataScript script;
    std::unique_ptr<Kinds::Property::Object> property{Kinds::Property::Create()};
    SCallbackLog log;
    // The reader is built from the property and a callback that refers to the log, so it must stay
    // declared after both. It is then also destroyed before them.
    CCustomPropertyDeSerializer reader{*property, new CRecordingCallback(log)};
};

TEST_F(CustomPropertyDeSerializerTest, StoredClassBuildsANewValueThatTheCallbackPrepares)
{
    const CMemDataObject stored = StoredValue2();
    Kinds::Property::Set(*property, 1);
    EXPECT_TRUE(reader.DeSerializeValue(stored));
    EXPECT_EQ(Kinds::Property::Which(*property), 2);
    // The sizes are asserted, not just expected, because the next lines index the lists and must
    // not run on empty ones.
    ASSERT_EQ(log.connected.size(), 1u);
    EXPECT_EQ(log.connected[0], &property->GetInfo());
    ASSERT_EQ(log.executed.size(), 1u);
    EXPECT_NE(log.executed[0], nullptr);
}

TEST_F(CustomPropertyDeSerializerTest, ReferenceValuesReadIntoACopyOfTheCurrentValue)
{
    // The entry is added after the constructor has set the metadata, so the test depends on later
    // changes of the script still being seen.
    script.params["is_reference"] = 1;
    const CMemDataObject stored = StoredValue2();
    Kinds::Property::Set(*property, 1);
    EXPECT_TRUE(reader.DeSerializeValue(stored));
    EXPECT_EQ(Kinds::Property::Which(*property), 2);
    EXPECT_TRUE(log.executed.empty()); // nothing was created
    EXPECT_EQ(log.connected.size(), 1u);
}

TEST_F(CustomPropertyDeSerializerTest, PartialStreamWithoutTypeCompletesTheCurrentValue)
{
    // Only the content of a value 2, without "isNull" and "type".
    Kinds::Property::Set(*property, 2);
    // The clone keeps a value 2 to write from, independent of what the property is set to later.
    const std::unique_ptr<Objects::IDynamicPropertyValue> value2(property->GetValue().Clone());
    CMemDataObject stored;
    stored.WriteObject("value", CWriter([&](Serialization::IWriteDataStream& stream) {
                           const char* classId = value2->GetTypeId();
                           // The content is stored under a name derived from the class id. The
                           // temporary name lives until the end of the full expression, so its C
                           // string stays valid during the call.
                           return stream.WriteObject(
                               Serialization::Detail::TypedContentName(classId).GetCString(), *value2);
                       }));

    Kinds::Property::Set(*property, 1);
    EXPECT_TRUE(reader.DeSerializeValue(CPartialView(stored)));
    EXPECT_EQ(Kinds::Property::Which(*property), 2);
    EXPECT_TRUE(log.executed.empty());

    // A full stream cannot do without the type: the property falls back to its default.
    EXPECT_FALSE(reader.DeSerializeValue(stored));
    EXPECT_EQ(Kinds::Property::Which(*property), 0);
}

// A null text must come back as null and not as an empty string. Setting "other" in between proves
// that the read restored it.
TEST(ModelValueSerializerTest, NullTextRoundTrips)
{
    std::unique_ptr<Kinds::String::Object> text(Kinds::String::Create());
    ModelValueDeSerializer<ICaptureString> rw(*text);
    text->SetValue(nullptr);
    CMemDataObject stored;
    ASSERT_TRUE(rw.SerializeValue(stored));
    text->SetValue("other");
    EXPECT_TRUE(rw.DeSerializeValue(stored));
    EXPECT_EQ(text->GetValue(), nullptr);
}

} // namespace
} // namespace Velmo::Tests
