/*
 * Pins down the stream form of CMemDataObject and CDataBuffer and how reading treats gaps in it.
 * An object writes "data", with one child per entry holding "type" and "value", and "ids", which
 * counts and lists the entry names. The tests write such streams by hand, complete or with keys
 * left out, and read them into objects that already hold values. The same gap can give different
 * results on a full stream and on one wrapped in CPartialView, so both the return value and what
 * remains in the target are checked.
 */
#include "Velmo/Serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "RecordingStream.h"

using namespace Velmo::Serialization;
using Velmo::Serialization::Testing::CPartialView;
using Velmo::Serialization::Testing::Describe;

namespace {

// Writes a fixed stream form by hand, as another back end would hold it.
class CHandWritten : public ISerialize
{
public:
    using Writer = void (*)(IWriteDataStream&);
    // Takes a function pointer, so a lambda passed here cannot capture; values a writer needs must
    // be written into its body.
    explicit CHandWritten(Writer writer) : m_writer(writer) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        // Reports success whatever the writer's own calls returned, so a failed write inside it
        // shows only in the later comparison.
        m_writer(stream);
        return true;
    }

private:
    Writer m_writer;
};

// Leaves out "type", so a reader has to rely on the type of the entry it already holds: an Int32 b
// of 2 becomes 20.
void WriteUntypedInt(IWriteDataStream& stream)
{
    stream.WriteInt("value", 20);
}

// Supplies both the target and the expected object, so the two differ only in what the test then
// does to them.
CMemDataObject ThreeInts()
{
    CMemDataObject object;
    object.WriteInt("a", 1);
    object.WriteInt("b", 2);
    object.WriteInt("c", 3);
    return object;
}

} // namespace

TEST(MemDataObjectStreamForm, Layout)
{
    CMemDataObject object;
    object.WriteInt("b", 2);
    object.WriteString("a", "x");
    object.WriteObject("o", CHandWritten([](IWriteDataStream& s) { s.WriteBool("f", false); }));

    // The entries were added as b, a, o, yet id0 is "a" and id1 is "b": the ids follow name order.
    // Sorting in Describe cannot cause this, because the number is part of each line. The nested
    // object holds its complete form, with its own "data" and "ids", under "value".
    EXPECT_EQ(Describe(object),
              "Object data={"
              "Object a={String type=\"String\";String value=\"x\"};"
              "Object b={Int32 value=2;String type=\"Int32\"};"
              "Object o={Object value={Object data={Object f={Bool value=0;String type=\"Bool\"}};"
              "Object ids={Int32 idCount=1;String id0=\"f\"}};String type=\"Object\"}};"
              "Object ids={Int32 idCount=3;String id0=\"a\";String id1=\"b\";String id2=\"o\"}");
}

TEST(MemDataObjectStreamForm, ReadingRemovesUnlistedEntriesAndReadsInPlace)
{
    CMemDataObject source;
    source.WriteInt("y", 7);
    CMemDataObject stream;
    ASSERT_TRUE(source.Serialize(stream));

    CMemDataObject target;
    // x is not in the stream's list and has to go; y is listed but holds a String, and must end up
    // as Int32 7.
    target.WriteString("x", "gone");
    target.WriteString("y", "replaced");
    EXPECT_TRUE(target.DeSerialize(stream));
    EXPECT_EQ(Describe(target), Describe(source));
}

TEST(MemDataObjectStreamForm, MissingListFails)
{
    // An empty object used as a full stream has no "ids". The read fails and also empties the
    // target, so x does not survive.
    CMemDataObject stream;
    CMemDataObject target;
    target.WriteInt("x", 1);
    EXPECT_FALSE(target.DeSerialize(stream));
    EXPECT_EQ(target.GetCount(), 0u);
}

TEST(MemDataObjectStreamForm, PartialStreamKeepsWhatItLacks)
{
    // "ids" lacks id0 and id2, "data" holds only b, and b's child lacks "type".
    CMemDataObject stream;
    stream.WriteObject("ids", CHandWritten([](IWriteDataStream& s) {
                           s.WriteInt("idCount", 3);
                           s.WriteString("id1", "b");
                       }));
    stream.WriteObject("data", CHandWritten([](IWriteDataStream& s) {
                           s.WriteObject("b", CHandWritten(WriteUntypedInt));
                       }));

    // Although no id names a or c, they stay at 1 and 3, since a partial stream proves nothing by
    // a missing id. Only b, which "data" holds, changes from 2 to 20.
    CMemDataObject partial = ThreeInts();
    EXPECT_TRUE(partial.DeSerialize(CPartialView(stream)));
    CMemDataObject expected = ThreeInts();
    expected.WriteInt("b", 20);
    EXPECT_EQ(Describe(partial), Describe(expected));

    // The same stream read as a full one: the list read stops at id0 and fails.
    CMemDataObject full = ThreeInts();
    EXPECT_FALSE(full.DeSerialize(stream));
    EXPECT_EQ(full.GetCount(), 0u);
}

TEST(MemDataObjectStreamForm, PartialStreamWithoutAListKeepsEveryEntry)
{
    // Without a usable list a partial stream cannot tell which entries go: all stay, and
    // those it holds values for are read.
    const auto data = [](IWriteDataStream& s) { s.WriteObject("b", CHandWritten(WriteUntypedInt)); };
    CMemDataObject noList;
    noList.WriteObject("data", CHandWritten(data));
    CMemDataObject noCount;
    noCount.WriteObject("ids", CHandWritten([](IWriteDataStream& s) { s.WriteString("id0", "b"); }));
    noCount.WriteObject("data", CHandWritten(data));
    CMemDataObject hugeCount;
    // Claims 2147483647 entries without writing a single id.
    hugeCount.WriteObject("ids", CHandWritten([](IWriteDataStream& s) { s.WriteInt("idCount", INT32_MAX); }));
    hugeCount.WriteObject("data", CHandWritten(data));

    struct Case
    {
        const char* label;
        // A reference, so the three streams above must outlive the table.
        const CMemDataObject& stream;
        bool result;
    };
    // The result and the content are separate here: two of the three reads return false, yet all
    // of them must leave a=1, b=20, c=3. A false result therefore does not mean that the object is
    // unchanged.
    const Case cases[] = {{"no list", noList, false}, {"no count", noCount, true}, {"count out of range", hugeCount, false}};
    CMemDataObject expected = ThreeInts();
    expected.WriteInt("b", 20);
    for (const Case& c : cases)
    {
        CMemDataObject object = ThreeInts();
        EXPECT_EQ(object.DeSerialize(CPartialView(c.stream)), c.result) << c.label;
        EXPECT_EQ(Describe(object), Describe(expected)) << c.label;
    }
}

TEST(DataBufferStreamForm, TypeNameMustMatchExactly)
{
    struct Case
    {
        const char* type;
        bool result;
    };
    // The null row stands for a stream that has no "type" key at all. The other failing rows
    // differ from "Int32" in case, by a trailing space or by naming another type.
    const Case cases[] = {{"Int32", true}, {"int32", false}, {"Int32 ", false}, {"Float64", false}, {nullptr, false}};
    for (const Case& c : cases)
    {
        CMemDataObject stream;
        if (c.type != nullptr)
            stream.WriteString("type", c.type);
        stream.WriteInt("value", 20);
        CDataBuffer buffer;
        // Starting from a text makes ReadInt a real check: it can succeed only if the read changed
        // the buffer to Int32.
        buffer.WriteString("before");
        EXPECT_EQ(buffer.DeSerialize(stream), c.result) << (c.type ? c.type : "(missing)");
        std::int32_t value = 0;
        EXPECT_EQ(buffer.ReadInt(&value), c.result);
        if (!c.result && c.type == nullptr)
        {
            EXPECT_TRUE(buffer.IsEqual("before")) << "a full stream without a type leaves the value as it is";
        }
    }
}

TEST(DataBufferStreamForm, FailedValueReads)
{
    // A missing "value": a full stream empties the buffer; a partial one keeps a value of
    // the same type (false for numbers, the type read's result for texts).
    struct Case
    {
        bool partial;
        bool sameType;
        bool result;
        bool kept;
    };
    // Row by row: a full stream fails and empties even an Int32 buffer; a partial one also returns
    // false but leaves the Int32 5 in place; a partial one over a Float64 buffer empties it, as
    // the old value does not fit the type "Int32" just read.
    const Case numberCases[] = {{false, true, false, false}, {true, true, false, true}, {true, false, false, false}};
    for (const Case& c : numberCases)
    {
        CMemDataObject stream;
        stream.WriteString("type", "Int32");
        CDataBuffer buffer;
        if (c.sameType)
            buffer.WriteInt(5);
        else
            buffer.WriteDouble(5);
        const bool result = c.partial ? buffer.DeSerialize(CPartialView(stream)) : buffer.DeSerialize(stream);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(buffer.GetType(), c.kept ? (c.sameType ? DataBufferType::Int32 : DataBufferType::Float64) : DataBufferType::None);
    }

    CMemDataObject textStream;
    textStream.WriteString("type", "String");
    CDataBuffer text;
    text.WriteString("kept");
    EXPECT_TRUE(text.DeSerialize(CPartialView(textStream)));
    EXPECT_TRUE(text.IsEqual("kept"));
    // Must come after the partial read: it uses the same buffer, which still holds "kept", to show
    // that a full stream empties it.
    EXPECT_FALSE(text.DeSerialize(textStream));
    EXPECT_EQ(text.GetType(), DataBufferType::None);
}

TEST(DataBufferStreamForm, NoneClearsTheValue)
{
    CMemDataObject stream;
    // The type "None" needs no "value" key: the read succeeds and drops the Int32.
    stream.WriteString("type", "None");
    CDataBuffer buffer;
    buffer.WriteInt(1);
    EXPECT_TRUE(buffer.DeSerialize(stream));
    EXPECT_EQ(buffer.GetType(), DataBufferType::None);
    EXPECT_FALSE(buffer.DeSerialize(CMemDataObject())) << "no type on a full stream";
}
