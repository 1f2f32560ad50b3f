/*
 * Checks how a CNamedAttributes set is stored as numbered records and restored from them. The
 * serializer writes an object "namedValues" with an "itemCount" and records item0, item1 and so
 * on, each with a name and a value, ordered by name. Reading a complete stream replaces the target
 * set, while a partial stream, made by comparing two snapshots, updates the set that is already
 * there. The position of a record is therefore what links a difference to its pair.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/NamedAttributesSerializer.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace NamedAttributesSerializerTestLocal
{

namespace {

using namespace Velmo::Serialization;
using Velmo::Containers::CNamedAttributes;

// Turns a lambda into an IDeSerialize, so a test can look inside a nested object at the point
// where ReadObject opens it. The lambda's result becomes the result of ReadObject.
class CInspect : public IDeSerialize
{
public:
    explicit CInspect(std::function<bool(const IReadDataStream&)> check) : m_check(std::move(check)) {}
    bool DeSerialize(const IReadDataStream& stream) override { return m_check(stream); }

private:
    std::function<bool(const IReadDataStream&)> m_check;
};

// Keeps a failed read apart from a stored null by returning different marker texts, and copies the
// string before releasing the buffer it was given.
std::string ReadText(const IReadDataStream& stream, const char* name)
{
    char* text = nullptr;
    if (!stream.ReadString(name, &text))
        return "<missing>";
    std::string out = text != nullptr ? text : "<null>";
    delete[] text;
    return out;
}

TEST(NamedAttributesSerializerTest, RecordsAreCountedItemsInNameOrder)
{
    // Inserted as b, then a, so the expected a, b can't be mere insertion order.
    CNamedAttributes attributes;
    attributes.SetValue("b", "2");
    attributes.SetValue("a", "1");
    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("attributes", CNamedAttributesSerializer(attributes)));

    std::vector<std::string> seen;
    // The lambdas capture locals by reference, which works because each ReadObject call runs them
    // before those locals go out of scope.
    CInspect list([&](const IReadDataStream& stream) {
        int count = 0;
        EXPECT_TRUE(stream.ReadInt("itemCount", &count));
        EXPECT_EQ(count, 2);
        for (const char* item : {"item0", "item1"})
        {
            CInspect record([&](const IReadDataStream& r) {
                seen.push_back(ReadText(r, "name") + "=" + ReadText(r, "value"));
                return true;
            });
            EXPECT_TRUE(stream.ReadObject(item, record));
        }
        return true;
    });
    // Opens the levels from the outside in: "attributes", then "namedValues", where list checks
    // the count and opens each item.
    CInspect outer([&](const IReadDataStream& stream) { return stream.ReadObject("namedValues", list); });
    ASSERT_TRUE(data.ReadObject("attributes", outer));
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(NamedAttributesSerializerTest, RoundTripReplacesTheSetAndKeepsNullAndEmptyValues)
{
    CNamedAttributes attributes;
    attributes.SetValue("x", "10");
    attributes.SetValue("empty", "");
    attributes.SetValue("null", nullptr);
    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("attributes", CNamedAttributesSerializer(attributes)));

    CNamedAttributes read;
    // This pair isn't in the stored data and must disappear, as reading replaces the set instead
    // of merging into it.
    read.SetValue("stale", "1");
    CNamedAttributesDeSerializer reader(read);
    ASSERT_TRUE(data.ReadObject("attributes", reader));
    EXPECT_EQ(read.GetCount(), 3);
    EXPECT_STREQ(read.GetValue("x"), "10");
    EXPECT_STREQ(read.GetValue("empty"), "");
    // GetValue gives null both for a stored null and for an unknown name. Only the count of 3 (x,
    // empty, null) shows that "null" is present while "stale" is gone.
    EXPECT_EQ(read.GetValue("null"), nullptr);
    EXPECT_EQ(read.GetValue("stale"), nullptr);
}

TEST(NamedAttributesSerializerTest, CompleteStreamWithoutRecordsEmptiesTheSetAndFails)
{
    CNamedAttributes attributes;
    attributes.SetValue("a", "1");
    CNamedAttributesDeSerializer reader(attributes);
    // The object has no records at all. The call reports failure, yet the old pair is dropped, so
    // a caller can't count on the set surviving a failed read.
    EXPECT_FALSE(reader.DeSerialize(CMemDataObject()));
    EXPECT_EQ(attributes.GetCount(), 0);
}

TEST(NamedAttributesSerializerTest, DifferencesOfTwoSnapshotsUpdateThePairsInNameOrder)
{
    CNamedAttributes before;
    before.SetValue("b", "2");
    before.SetValue("a", "1");
    CNamedAttributes after(before);
    after.SetValue("b", "20");

    // base is declared before next, which takes its address, and so is destroyed after it.
    CIncrementalMemDataObject base(nullptr);
    ASSERT_TRUE(base.WriteObject("attributes", CNamedAttributesSerializer(before)));
    CIncrementalMemDataObject next(&base, false, nullptr);
    ASSERT_TRUE(next.WriteObject("attributes", CNamedAttributesSerializer(after)));
    CIncrementalMemDataObject redo(nullptr);
    // The two snapshots differ in a single text, "2" against "20", so redo is partial and can be
    // applied only to a set that equals the older snapshot.
    ASSERT_TRUE(base.ComputeDifferences(next, redo));
    ASSERT_TRUE(redo.IsPartial());

    // The differences hold only the value of the second record (b, in name order).
    CNamedAttributes attributes(before);
    // The reader works on a copy of before. Sorted by name, a is item0 and b is item1, so the lone
    // value "20" lands on b while a keeps "1".
    CNamedAttributesDeSerializer reader(attributes);
    EXPECT_TRUE(redo.ReadObject("attributes", reader));
    EXPECT_EQ(attributes.GetCount(), 2);
    EXPECT_STREQ(attributes.GetValue("a"), "1");
    EXPECT_STREQ(attributes.GetValue("b"), "20");

    // A partial stream without the records keeps the set.
    EXPECT_TRUE(reader.DeSerialize(CIncrementalMemDataObject(nullptr, true, nullptr)));
    EXPECT_EQ(attributes.GetCount(), 2);
}

TEST(NamedAttributesSerializerTest, CorruptItemCountFails)
{
    // One count below zero and one just past the limit, so both ends of the accepted range are
    // covered.
    for (const int count : {-5, kMaxStoredItemCount + 1})
    {
        SCOPED_TRACE(count);
        CMemDataObject list;
        list.WriteInt("itemCount", count);
        CMemDataObject data;
        // CMemDataObjectWriter lets the hand-made list be written as a nested object, which puts
        // an arbitrary count where the reader expects the real one.
        data.WriteObject("namedValues", CMemDataObjectWriter(&list));
        CNamedAttributes attributes;
        CNamedAttributesDeSerializer reader(attributes);
        EXPECT_FALSE(reader.DeSerialize(data));
        EXPECT_EQ(attributes.GetCount(), 0);
    }
}

} // namespace

} // namespace NamedAttributesSerializerTestLocal
