/*
 * Checks how lists, vectors and named values are written to a data object and read back. A
 * container becomes a nested object with its size under the prefix plus Count and its items under
 * the prefix plus their index. Readers change the target in place, so the tests start from targets
 * of several sizes and look at what is left, also after a failure. Results depend on the stream: a
 * CMemDataObject counts as complete, while a partial CIncrementalMemDataObject may lack values,
 * and the target then keeps its old ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "Velmo/Core/Array.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/NamedValues.h"

namespace {

using namespace Velmo::Serialization;
using TextList = std::list<char*>;
using DoubleVector = Velmo::Core::TDynamicVector<double, Velmo::Core::CStepGrowthStrategy, Velmo::Core::TMemoryCopier>;

// Runs a check on the nested object a stream holds.
class CInspect : public IDeSerialize
{
public:
    explicit CInspect(std::function<void(const IReadDataStream&)> check) : m_check(std::move(check)) {}
    bool DeSerialize(const IReadDataStream& stream) override
    {
        // The check reports through its own expectations. Returning true regardless means that the
        // result of ReadObject tells only whether the nested object could be read.
        m_check(stream);
        return true;
    }

private:
    std::function<void(const IReadDataStream&)> m_check;
};

// Uses new[] to match the delete[] in COwnedTexts; the extra byte holds the NUL.
char* NewText(const char* text)
{
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
}

// Owns the texts of a list read by a deserializer.
struct COwnedTexts
{
    explicit COwnedTexts(std::vector<const char*> texts = {})
    {
        for (const char* text : texts)
            list.push_back(NewText(text));
    }
    // Also frees the texts a reader has put into the list, since they belong to the list's owner.
    // Null items need no test, as delete[] accepts null.
    ~COwnedTexts()
    {
        for (char* text : list)
            delete[] text;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        // A null item marks an entry for which no text was read, and the placeholder keeps it
        // apart from an empty text.
        for (const char* text : list)
            out.push_back(text != nullptr ? text : "<null>");
        return out;
    }
    TextList list;
};

// A data object holding the list a, b, c under "list" with the prefix "id".
CMemDataObject StoredAbc()
{
    // These texts are freed on return, so the data object has to hold copies of its own.
    COwnedTexts abc({"a", "b", "c"});
    CMemDataObject data;
    EXPECT_TRUE(data.WriteObject("list", TStdContainerSerializer<TextList>(abc.list, "id")));
    return data;
}

TEST(ContainerSerializersTest, CountedItemsUsePrefixCountAndDecimalIndexes)
{
    const CMemDataObject data = StoredAbc();
    CInspect inspect([](const IReadDataStream& list) {
        std::int32_t count = 0;
        EXPECT_TRUE(list.ReadInt("idCount", &count));
        EXPECT_EQ(count, 3);
        for (const char* key : {"id0", "id1", "id2"})
        {
            char* text = nullptr;
            EXPECT_TRUE(list.ReadString(key, &text)) << key;
            delete[] text;
        }
        // Indexes run from 0 to the count minus 1, so a count of 3 ends at id2.
        char* text = nullptr;
        EXPECT_FALSE(list.ReadString("id3", &text));
    });
    ASSERT_TRUE(data.ReadObject("list", inspect));

    std::list<int> numbers{4, 5};
    CMemDataObject intData;
    // An empty prefix leaves the bare keys Count, 0 and 1.
    ASSERT_TRUE(intData.WriteObject("n", TStdContainerSerializer<std::list<int>>(numbers, "")));
    CInspect inspectInts([](const IReadDataStream& list) {
        std::int32_t value = 0;
        EXPECT_TRUE(list.ReadInt("Count", &value));
        EXPECT_EQ(value, 2);
        EXPECT_TRUE(list.ReadInt("1", &value));
        EXPECT_EQ(value, 5);
    });
    ASSERT_TRUE(intData.ReadObject("n", inspectInts));
}

TEST(ContainerSerializersTest, ReadingAListReadsInPlaceAppendsAndDropsSurplus)
{
    const CMemDataObject data = StoredAbc();
    // The stored list has three items. The empty list gets all of them appended, the one-item list
    // has one replaced and two appended, the three-item list is replaced in place, and the
    // five-item list also loses its last two.
    const std::vector<std::vector<const char*>> initialLists{{}, {"x"}, {"x", "y", "z"}, {"1", "2", "3", "4", "5"}};
    for (const auto& initial : initialLists)
    {
        SCOPED_TRACE(initial.size());
        COwnedTexts target(initial);
        TStdContainerDeSerializer<char*> reader(target.list, "id");
        // Stays false until the stream has passed the nested object to the reader, which lets a
        // caller tell whether any reading took place.
        EXPECT_FALSE(reader.HasRun());
        EXPECT_TRUE(data.ReadObject("list", reader));
        EXPECT_TRUE(reader.HasRun());
        EXPECT_EQ(target.Texts(), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(ContainerSerializersTest, PartialStreamWithoutCountUpdatesTheItemsPresent)
{
    // The second argument makes the stream partial; CorruptCountsFailWithoutTouchingTheContainer
    // passes false there for a complete one.
    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    partial.WriteString("id1", "x");
    // Without a count the list keeps its size, so an index beyond its three items has no effect.
    partial.WriteString("id7", "ignored");
    COwnedTexts target({"p", "q", "r"});
    TStdContainerDeSerializer<char*> reader(target.list, "id");
    EXPECT_TRUE(reader.DeSerialize(partial));
    EXPECT_EQ(target.Texts(), (std::vector<std::string>{"p", "x", "r"}));

    // The same on a complete stream fails and changes nothing.
    CMemDataObject complete;
    complete.WriteString("id1", "y");
    TStdContainerDeSerializer<char*> strict(target.list, "id");
    EXPECT_FALSE(strict.DeSerialize(complete));
    EXPECT_EQ(target.Texts(), (std::vector<std::string>{"p", "x", "r"}));
}

TEST(ContainerSerializersTest, MissingItemStopsACompleteReadButIsKeptEmptyOnAPartialOne)
{
    // The count says 4, but id1 is left out.
    auto fill = [](IWriteDataStream& stream) {
        stream.WriteInt("idCount", 4);
        stream.WriteString("id0", "a");
        stream.WriteString("id2", "c");
        stream.WriteString("id3", "d");
    };
    CMemDataObject complete;
    fill(complete);
    COwnedTexts fromComplete;
    TStdContainerDeSerializer<char*> reader(fromComplete.list, "id");
    EXPECT_FALSE(reader.DeSerialize(complete));
    // Reading stops at the gap. The item read before it stays in the list, so a failed read can
    // leave the target changed.
    EXPECT_EQ(fromComplete.Texts(), (std::vector<std::string>{"a"}));

    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    fill(partial);
    COwnedTexts fromPartial;
    TStdContainerDeSerializer<char*> partialReader(fromPartial.list, "id");
    EXPECT_TRUE(partialReader.DeSerialize(partial));
    // The gap becomes a null item, which keeps c and d at their stored positions 2 and 3.
    EXPECT_EQ(fromPartial.Texts(), (std::vector<std::string>{"a", "<null>", "c", "d"}));

    // Without the last counted item a partial stream reads the items in place but does not
    // grow the list.
    CIncrementalMemDataObject inflated(nullptr, true, nullptr);
    // Growing to 100000 items would need the key id99999, which is absent. A wrong count therefore
    // cannot fill the list with empty items, although x is still replaced by a before the read
    // reports failure.
    inflated.WriteInt("idCount", 100000);
    inflated.WriteString("id0", "a");
    COwnedTexts kept({"x"});
    TStdContainerDeSerializer<char*> inflatedReader(kept.list, "id");
    EXPECT_FALSE(inflatedReader.DeSerialize(inflated));
    EXPECT_EQ(kept.Texts(), std::vector<std::string>{"a"});
}

TEST(ContainerSerializersTest, CorruptCountsFailWithoutTouchingTheContainer)
{
    // The values lie just outside the accepted range at both ends and at the limits of the type,
    // where arithmetic on the count could overflow.
    for (const std::int32_t count : {-1, kMaxStoredItemCount + 1, INT32_MAX, INT32_MIN})
    {
        SCOPED_TRACE(count);
        for (const bool partial : {false, true})
        {
            CIncrementalMemDataObject stream(nullptr, partial, nullptr);
            stream.WriteInt("idCount", count);
            // The item is present on purpose: since keep is not replaced by a, the count must have
            // been checked before any item was read.
            stream.WriteString("id0", "a");

            COwnedTexts list({"keep"});
            TStdContainerDeSerializer<char*> listReader(list.list, "id");
            EXPECT_FALSE(listReader.DeSerialize(stream));
            EXPECT_EQ(list.Texts(), std::vector<std::string>{"keep"});

            DoubleVector vector(2);
            TDynamicVectorDeSerializer<DoubleVector> vectorReader(vector, "id");
            EXPECT_FALSE(vectorReader.DeSerialize(stream));
            EXPECT_EQ(vector.GetSize(), 2);
        }
    }
}

TEST(ContainerSerializersTest, DynamicVectorIsResizedToTheStoredCount)
{
    DoubleVector source(3);
    // These values are exact in binary, so they can be compared with EXPECT_EQ after the round
    // trip.
    source[0] = 0.5;
    source[1] = -1.0;
    source[2] = 2.25;
    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("v", TVectorSerializer<DoubleVector>(source, "x")));

    // Covers growing from 0 and 1, keeping 3 and shrinking from 6.
    for (const int initialSize : {0, 1, 3, 6})
    {
        SCOPED_TRACE(initialSize);
        DoubleVector target(initialSize);
        TDynamicVectorDeSerializer<DoubleVector> reader(target, "x");
        ASSERT_TRUE(data.ReadObject("v", reader));
        ASSERT_EQ(target.GetSize(), 3);
        EXPECT_EQ(target[0], 0.5);
        EXPECT_EQ(target[1], -1.0);
        EXPECT_EQ(target[2], 2.25);
    }

    // A fixed-size vector reads only its own elements.
    DoubleVector fixed(2);
    // This reader goes by the size of the vector and not by the stored count of 3, so it reads x0
    // and x1 and leaves x2 alone.
    TVectorDeSerializer<DoubleVector> fixedReader(fixed, "x");
    ASSERT_TRUE(data.ReadObject("v", fixedReader));
    EXPECT_EQ(fixed.GetSize(), 2);
    EXPECT_EQ(fixed[1], -1.0);

    Velmo::Core::Array<int> array;
    CMemDataObject ints;
    ints.WriteInt("Count", 2);
    ints.WriteInt("0", 7);
    ints.WriteInt("1", 8);
    // The same reader works on another container type, here with keys written by hand for an empty
    // prefix.
    TDynamicVectorDeSerializer<Velmo::Core::Array<int>> arrayReader(array, "");
    ASSERT_TRUE(arrayReader.DeSerialize(ints));
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[1], 8);
}

TEST(ContainerSerializersTest, CountBeyondTheItemsOfACompleteStreamFailsBeforeResizing)
{
    CMemDataObject data;
    // The last counted item would be x99999. As it is missing, the read fails while the vector
    // still has its size of 1.
    data.WriteInt("xCount", 100000);
    data.WriteDouble("x0", 1.0);
    DoubleVector target(1);
    TDynamicVectorDeSerializer<DoubleVector> reader(target, "x");
    EXPECT_FALSE(reader.DeSerialize(data));
    EXPECT_EQ(target.GetSize(), 1);

    // Without a count the read fails; a partial stream still updates the elements.
    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    partial.WriteDouble("x0", 3.0);
    // False does not mean unchanged here, as x0 has been stored. The list reader returns true in
    // the same situation, so callers cannot treat the two results alike.
    EXPECT_FALSE(reader.DeSerialize(partial));
    EXPECT_EQ(target[0], 3.0);
}

TEST(ContainerSerializersTest, InitializerPreparesEachNewItem)
{
    using Record = TSerializableNamedValue<int>;
    struct CInit
    {
        // The value -1 differs from anything in the stream, so it shows which values come from the
        // initializer.
        void Init(Record& record) { record.value = -1, ++calls; }
        int calls = 0;
    } init;
    Velmo::Core::TArgCommand<CInit, Record&> initializer(&init, &CInit::Init);

    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    CMemDataObject named;
    named.WriteString("name", "n");
    // The stream has r1 but not r0, and r1 has a name but no value. Since the last counted item is
    // present, the list grows to 2 and Init runs for both. The second record then takes the name n
    // from the stream and keeps the prepared -1.
    partial.WriteInt("rCount", 2);
    partial.WriteObject("r1", CMemDataObjectWriter(&named));
    std::list<Record> records;
    TStdContainerDeSerializer<Record> reader(records, "r", &initializer);
    EXPECT_TRUE(reader.DeSerialize(partial));
    EXPECT_EQ(init.calls, 2);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().value, -1);
    EXPECT_STREQ(records.back().name.GetCString(), "n");
}

TEST(ContainerSerializersTest, NamedValuesRoundTripWithTheirOwnWriters)
{
    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("i", TSerializableNamedValue<int>("count", 42)));
    ASSERT_TRUE(data.WriteObject("d", TSerializableNamedValue<double>("gain", -0.25)));
    ASSERT_TRUE(data.WriteObject("s", TSerializableNamedValue<char*>("label", "text")));
    ASSERT_TRUE(data.WriteObject("e", TSerializableNamedValue<char*>("empty", "")));
    ASSERT_TRUE(data.WriteObject("n", TSerializableNamedValue<char*>("none", nullptr)));

    TSerializableNamedValue<int> i;
    TSerializableNamedValue<double> d;
    // The record n starts with a text, so the check below proves that reading a null text clears
    // the old one.
    TSerializableNamedValue<char*> s, e, n("x", "old");
    ASSERT_TRUE(data.ReadObject("i", i));
    ASSERT_TRUE(data.ReadObject("d", d));
    ASSERT_TRUE(data.ReadObject("s", s));
    ASSERT_TRUE(data.ReadObject("e", e));
    ASSERT_TRUE(data.ReadObject("n", n));
    EXPECT_STREQ(i.name.GetCString(), "count");
    EXPECT_EQ(i.value, 42);
    EXPECT_EQ(d.value, -0.25);
    EXPECT_STREQ(s.value.GetCString(), "text");
    // The size includes the NUL, so an empty text has size 1 and a null text 0. This difference
    // must survive the round trip.
    EXPECT_EQ(e.value.GetSize(), 1) << "an empty text stays a text";
    EXPECT_EQ(n.value.GetSize(), 0) << "a null text stays null";

    // Reads never convert: an int record does not read a double value.
    EXPECT_FALSE(data.ReadObject("d", i));

    // A text record succeeds on a partial stream that lacks its value.
    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    partial.WriteString("name", "only");
    EXPECT_TRUE(s.DeSerialize(partial));
    EXPECT_STREQ(s.name.GetCString(), "only");
    // The text comes from the earlier read of s; the partial stream replaced just the name.
    EXPECT_STREQ(s.value.GetCString(), "text");
    // Unlike the text record, an int record treats a missing value as a failure even on a partial
    // stream.
    EXPECT_FALSE(i.DeSerialize(partial));
}

} // namespace
