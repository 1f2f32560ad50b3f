/*
 * Exercises CMemDataObject, a set of named typed values, and CDataBuffer, which holds a single
 * such value, through their typed read and write calls. WriteKind and ReadKind drive the same
 * operations for each Kind, so a test can cross stored and requested types in a loop. CValues,
 * CIntReader and CContextProbe stand at the ends of nested objects: the first writes fields, the
 * second reads one back, the third notes the stream's context. LoadValueImage supplies entries
 * from raw bytes for states the writers can't produce. Whole objects are compared as text made by
 * Describe or CRecordingStream.
 */
#include "Velmo/Serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Velmo/Runtime/ObjectsFactory.h"
#include "RecordingStream.h"

using namespace Velmo::Serialization;
using Velmo::Serialization::Testing::CPartialView;
using Velmo::Serialization::Testing::CRecordingStream;
using Velmo::Serialization::Testing::Describe;

namespace {

enum class Kind { Bool, Int32, Float32, Float64, Int64, String, Bytes, Object };
// Loops over this array decide what gets tested, so a new Kind has to be added here as well as to
// the enum, to KindName and to both switches below.
constexpr Kind AllKinds[] = {Kind::Bool, Kind::Int32, Kind::Float32, Kind::Float64,
                             Kind::Int64, Kind::String, Kind::Bytes, Kind::Object};
const char* KindName(Kind kind)
{
    // Indexed by the enumerator's numeric value, so the order must match Kind exactly:
    // Kind::Float64 is 3 and picks "Float64".
    static const char* const names[] = {"Bool", "Int32", "Float32", "Float64", "Int64", "String", "Bytes", "Object"};
    return names[static_cast<int>(kind)];
}

// Writes a few values into whichever stream it is given.
class CValues : public ISerialize
{
public:
    explicit CValues(std::int32_t number) : m_number(number) {}
    bool Serialize(IWriteDataStream& stream) const override
    {
        // The && stops at the first refused write, so "t" is attempted only after "n" was
        // accepted. Tests rely on both fields being there when they compare whole objects.
        return stream.WriteInt("n", m_number) && stream.WriteString("t", "text");
    }

private:
    std::int32_t m_number;
};

// Reads "n" back; counts its calls.
class CIntReader : public IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream& stream) override
    {
        ++calls;
        // The result of ReadInt becomes the result of the whole ReadObject call in the tests, and
        // n keeps its initial 0 until a read succeeds.
        return stream.ReadInt("n", &n);
    }
    std::int32_t n = 0;
    int calls = 0;
};

// Records the context of the stream it reads from.
struct CContextProbe : IDeSerialize
{
    bool DeSerialize(const IReadDataStream& stream) override
    {
        context = stream.GetContext();
        return true;
    }
    // Held only for comparison by address; the probe never dereferences it.
    const void* context = nullptr;
};

// Stores one sample value of the given kind under name. The write results are dropped here, so a
// refused write shows up later, when the caller reads the value back or counts entries.
void WriteKind(CMemDataObject& object, const char* name, Kind kind)
{
    const unsigned char bytes[] = {1, 2, 3};
    switch (kind)
    {
    case Kind::Bool: object.WriteBool(name, true); break;
    case Kind::Int32: object.WriteInt(name, 7); break;
    case Kind::Float32: object.WriteFloat(name, 7.5f); break;
    case Kind::Float64: object.WriteDouble(name, 7.25); break;
    // 7 << 40 is 7696581394432, which doesn't fit in 32 bits, so the sample needs the full 64-bit
    // width.
    case Kind::Int64: object.WriteInt64(name, std::int64_t(7) << 40); break;
    case Kind::String: object.WriteString(name, "seven"); break;
    case Kind::Bytes: object.WriteBinary(name, bytes, sizeof(bytes)); break;
    case Kind::Object: object.WriteObject(name, CValues(7)); break;
    }
}

// Tells only whether a read of this kind succeeds; the value itself is discarded. A string or
// block that was read belongs to the caller and is released here.
bool ReadKind(const CMemDataObject& object, const char* name, Kind kind)
{
    bool flag;
    std::int32_t i32;
    float f32;
    double f64;
    std::int64_t i64;
    // text and data start as null so that the delete[] calls after the switch are valid for the
    // kinds that never touch them.
    char* text = nullptr;
    void* data = nullptr;
    std::uint64_t size = 0;
    CIntReader reader;
    bool read = false;
    switch (kind)
    {
    case Kind::Bool: read = object.ReadBool(name, &flag); break;
    case Kind::Int32: read = object.ReadInt(name, &i32); break;
    case Kind::Float32: read = object.ReadFloat(name, &f32); break;
    case Kind::Float64: read = object.ReadDouble(name, &f64); break;
    case Kind::Int64: read = object.ReadInt64(name, &i64); break;
    case Kind::String: read = object.ReadString(name, &text); break;
    case Kind::Bytes: read = object.ReadBinary(name, &data, &size); break;
    case Kind::Object: read = object.ReadObject(name, reader); break;
    }
    delete[] text;
    // delete[] needs a complete type, so the void* goes back to char* first, as elsewhere in these
    // tests.
    delete[] static_cast<char*>(data);
    return read;
}

// A one-entry image "VeMm", count 1, name "v", then the given value image.
CMemDataObject LoadValueImage(const std::vector<unsigned char>& value)
{
    // Fourteen bytes precede the value: four for the tag, eight for the count with its low byte
    // first, then the name and its terminating NUL.
    std::vector<unsigned char> image = {'V', 'e', 'M', 'm', 1, 0, 0, 0, 0, 0, 0, 0, 'v', 0};
    image.insert(image.end(), value.begin(), value.end());
    CMemDataObject object;
    std::uint64_t size = image.size();
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(object.LoadBinary(image.data(), &size));
    return object;
}

} // namespace

TEST(MemDataObjectValues, ReadsSucceedOnlyForTheStoredType)
{
    for (Kind written : AllKinds)
    {
        // A fresh object for each stored kind keeps "v" from carrying over. With eight kinds this
        // checks 64 pairs, of which the eight on the diagonal must succeed: there is no
        // conversion, not even from Int32 to Int64.
        CMemDataObject object;
        WriteKind(object, "v", written);
        for (Kind read : AllKinds)
            EXPECT_EQ(ReadKind(object, "v", read), written == read) << "stored " << KindName(written) << ", read " << KindName(read);
        EXPECT_FALSE(ReadKind(object, "other", written));
    }
}

TEST(MemDataObjectValues, WriteReplacesAValueOfAnyType)
{
    CMemDataObject object;
    EXPECT_TRUE(object.WriteInt("x", 5));
    // The second write reuses the name with another type. The count stays 1 and the Int32 is gone,
    // so reading "x" as an int now fails.
    EXPECT_TRUE(object.WriteDouble("x", 0.5));
    EXPECT_EQ(object.GetCount(), 1u);
    std::int32_t i = 42;
    EXPECT_FALSE(object.ReadInt("x", &i));
    EXPECT_EQ(i, 42) << "a failed read leaves its output untouched";
    double d = 0;
    EXPECT_TRUE(object.ReadDouble("x", &d));
    EXPECT_EQ(d, 0.5);
}

TEST(MemDataObjectValues, NullTextIsAValue)
{
    CMemDataObject object;
    EXPECT_TRUE(object.WriteString("s", nullptr));
    EXPECT_TRUE(object.HasValue("s"));
    // A non-null marker that is never dereferenced. Finding null afterwards shows that ReadString
    // stored it, rather than leaving the variable alone.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_TRUE(object.ReadString("s", &text));
    EXPECT_EQ(text, nullptr);
}

TEST(MemDataObjectValues, WritesUnderAnEmptyNameAreRefused)
{
    // The cast gives both elements the type const char*; a bare nullptr next to "" would leave the
    // list without a single type to deduce.
    for (const char* name : {static_cast<const char*>(nullptr), ""})
    {
        CMemDataObject object;
        for (Kind kind : AllKinds)
        {
            const std::int32_t before = 0;
            // Rewritten on each pass under the same name, so the count stays at one entry. A
            // refused write that still added something would make it 2.
            object.WriteInt("keep", before);
            switch (kind)
            {
            case Kind::Bool: EXPECT_FALSE(object.WriteBool(name, true)); break;
            case Kind::Int32: EXPECT_FALSE(object.WriteInt(name, 1)); break;
            case Kind::Float32: EXPECT_FALSE(object.WriteFloat(name, 1.f)); break;
            case Kind::Float64: EXPECT_FALSE(object.WriteDouble(name, 1.0)); break;
            case Kind::Int64: EXPECT_FALSE(object.WriteInt64(name, 1)); break;
            case Kind::String: EXPECT_FALSE(object.WriteString(name, "x")); break;
            case Kind::Bytes: EXPECT_FALSE(object.WriteBinary(name, "x", 1)); break;
            case Kind::Object: EXPECT_FALSE(object.WriteObject(name, CValues(1))); break;
            }
            EXPECT_EQ(object.GetCount(), 1u) << KindName(kind);
            EXPECT_FALSE(object.HasValue(name));
        }
    }
}

TEST(MemDataObjectValues, RemoveAndClear)
{
    CMemDataObject object;
    WriteKind(object, "a", Kind::Object);
    WriteKind(object, "b", Kind::String);
    EXPECT_TRUE(object.Remove("a"));
    EXPECT_TRUE(object.Remove("a")) << "removing a missing name still succeeds";
    // Removing succeeds even for a null name, so a true result says that the name is absent now,
    // not that an entry was deleted.
    EXPECT_TRUE(object.Remove(nullptr));
    EXPECT_FALSE(object.HasValue("a"));
    EXPECT_TRUE(object.HasValue("b"));
    EXPECT_FALSE(object.HasValue("B")) << "names are case-sensitive";
    object.Clear();
    EXPECT_EQ(object.GetCount(), 0u);
}

TEST(MemDataObjectValues, BinaryReads)
{
    CMemDataObject object;
    // The zero bytes inside the block would cut it short if it were handled as text; all five
    // bytes must come back.
    const char block[] = {'a', 0, 'b', 0, 'c'};
    object.WriteBinary("b", block, sizeof(block));
    object.WriteBinary("empty", nullptr, 0);

    void* data = nullptr;
    // A 32-bit size picks a different ReadBinary overload than the 64-bit one used for "empty"
    // below.
    std::int32_t size32 = 0;
    ASSERT_TRUE(object.ReadBinary("b", &data, &size32));
    ASSERT_EQ(size32, 5);
    EXPECT_EQ(std::memcmp(data, block, 5), 0);
    delete[] static_cast<char*>(data);

    // 99 and the pointer value 1 are markers: an empty block must overwrite both, giving size 0
    // and a null pointer, so there is nothing to release.
    std::uint64_t size = 99;
    data = reinterpret_cast<void*>(1);
    ASSERT_TRUE(object.ReadBinary("empty", &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(MemDataObjectValues, CopyBinary)
{
    CMemDataObject object;
    const char block[] = {1, 2, 3, 4};
    object.WriteBinary("b", block, sizeof(block));
    object.WriteBinary("empty", nullptr, 0);
    object.WriteString("s", "abc");

    struct Case
    {
        const char* name;
        bool withBuffer;
        std::uint64_t size;
        bool result;
        std::uint64_t sizeAfter;
    };
    // The size goes in as the buffer's capacity and comes out as the block's size. For "b", 3
    // becomes 4 although the call fails, so a caller can allocate and try again. A wrong type or a
    // missing name leaves the 10 as it was.
    const Case cases[] = {
        {"b", false, 0, true, 4},      // null buffer asks for the size
        {"b", true, 3, false, 4},      // one byte too small: fails and reports the size
        {"b", true, 4, true, 4},       // exact
        {"b", true, 10, true, 4},      // larger
        {"empty", true, 0, true, 0},   // empty block
        {"s", true, 10, false, 10},    // not Bytes
        {"none", true, 10, false, 10}, // missing
    };
    for (const Case& c : cases)
    {
        // Sixteen bytes exceed the largest capacity claimed in the table, 10, so the size passed
        // never overstates the real buffer.
        char buffer[16] = {};
        std::uint64_t size = c.size;
        EXPECT_EQ(object.CopyBinary(c.name, c.withBuffer ? buffer : nullptr, &size), c.result) << c.name << " " << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.name << " " << c.size;
        // Contents are compared only where the four bytes of "b" were really copied; the size
        // query succeeds too, but has no buffer to look at.
        if (c.result && c.withBuffer && c.sizeAfter == 4)
        {
            EXPECT_EQ(std::memcmp(buffer, block, 4), 0);
        }
    }
}

TEST(MemDataObjectValues, NestedObjectsThroughWriteAndRead)
{
    // An arbitrary address serves as the context, because it is only passed along and compared
    // here, never followed.
    CMemDataObject object(reinterpret_cast<const void*>(0x1234));
    EXPECT_TRUE(object.WriteObject("child", CValues(3)));
    CIntReader reader;
    EXPECT_TRUE(object.ReadObject("child", reader));
    EXPECT_EQ(reader.n, 3);

    // The child carries the parent's context.
    CContextProbe probe;
    EXPECT_TRUE(object.ReadObject("child", probe));
    EXPECT_EQ(probe.context, object.GetContext());
}

TEST(MemDataObjectCopy, KeepsEveryEntryAndIsDeep)
{
    // None values and null texts cannot go through a stream writer; a copy keeps them.
    CMemDataObject source = LoadValueImage({0, 0, 0, 0, 0, 0, 0, 0, 0});
    source.WriteString("null", nullptr);
    source.WriteString("empty", "");
    // Together with the loaded "v" the source now has null, empty, child and d, which makes the
    // five entries counted in the copy.
    source.WriteObject("child", CValues(4));
    source.WriteDouble("d", -1.5);

    CMemDataObject copy(source);
    EXPECT_EQ(Describe(copy), Describe(source));
    EXPECT_EQ(copy.GetCount(), 5u);
    EXPECT_TRUE(copy.HasValue("v"));
    char* text = reinterpret_cast<char*>(1);
    EXPECT_TRUE(copy.ReadString("null", &text));
    EXPECT_EQ(text, nullptr);

    // Nested objects of a copy carry the copy's context, as written ones do; loaded
    // ones had none.
    const int environment = 0;
    CMemDataObject withContext(&environment);
    // The value of "o" is a 1 followed by a complete second image with count 0, so loading
    // produces an empty nested object.
    const auto image = std::vector<unsigned char>{'V', 'e', 'M', 'm', 1, 0, 0, 0, 0, 0, 0, 0, 'o', 0, 1, //
                                                  'V', 'e', 'M', 'm', 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint64_t size = image.size();
    ASSERT_TRUE(withContext.LoadBinary(image.data(), &size));
    CContextProbe probe;
    EXPECT_TRUE(withContext.ReadObject("o", probe));
    EXPECT_EQ(probe.context, nullptr);
    // The copy is a temporary that lives until the end of this statement, long enough for the
    // probe to note the context pointer, which refers to environment and not to the copy.
    EXPECT_TRUE(CMemDataObject(withContext).ReadObject("o", probe));
    EXPECT_EQ(probe.context, &environment);

    // Changing the copy's nested object leaves the source's alone.
    copy.WriteObject("child", CValues(9));
    CIntReader reader;
    EXPECT_TRUE(source.ReadObject("child", reader));
    EXPECT_EQ(reader.n, 4);
}

TEST(MemDataObjectWriteValuesTo, WritesEachValueWithItsOwnType)
{
    CMemDataObject source = LoadValueImage({0, 0, 0, 0, 0, 0, 0, 0, 0}); // "v" is None
    source.WriteInt("i", -3);
    source.WriteString("null", nullptr);
    source.WriteBinary("b", "\x01\xff", 2);
    source.WriteObject("child", CValues(2));

    CRecordingStream stream;
    // The false result doesn't mean that nothing was written: the other four values still reach
    // the stream, as the text below shows. The expected text runs Bytes, Int32, Object, String,
    // while the values were stored as i, null, b, child, so don't take it for the order of
    // storing.
    EXPECT_FALSE(source.WriteValuesTo(stream)) << "a None value cannot be written";
    EXPECT_EQ(stream.Text(), "Bytes b=01ff;"
                             "Int32 i=-3;"
                             "Object child={Int32 n=2;String t=\"text\"};"
                             "String null=null");

    // With the None entry gone each remaining value can be written, so the call succeeds and the
    // target ends up equal to the source.
    source.Remove("v");
    CMemDataObject target;
    EXPECT_TRUE(source.WriteValuesTo(target));
    EXPECT_EQ(Describe(target), Describe(source));

    // Into itself: each value is replaced by its own copy.
    const std::string before = Describe(source);
    // Source and target are the same object here, so entries are replaced while the values are
    // being walked. The text taken before must still match afterwards.
    EXPECT_TRUE(source.WriteValuesTo(source));
    EXPECT_EQ(Describe(source), before);
}

// The pointer type of the argument selects the IsEqual overload, and the buffer must hold exactly
// that type: an Int32 5 differs from an Int64 5. Each Write call replaces what the one buffer held
// before.
TEST(DataBufferTest, IsEqual)
{
    CDataBuffer buffer;
    const std::int32_t i5 = 5;
    const std::int64_t l5 = 5;
    // 0.5 is exact in both float and double, so the mismatches below come from the type and not
    // from rounding.
    const double half = 0.5;
    const float halfF = 0.5f;
    const bool yes = true;

    buffer.WriteInt(5);
    EXPECT_TRUE(buffer.IsEqual(&i5));
    EXPECT_FALSE(buffer.IsEqual(&l5));
    buffer.WriteInt64(5);
    EXPECT_TRUE(buffer.IsEqual(&l5));
    EXPECT_FALSE(buffer.IsEqual(&i5));
    buffer.WriteDouble(0.5);
    EXPECT_TRUE(buffer.IsEqual(&half));
    EXPECT_FALSE(buffer.IsEqual(&halfF));
    buffer.WriteFloat(0.5f);
    EXPECT_TRUE(buffer.IsEqual(&halfF));
    buffer.WriteBool(true);
    EXPECT_TRUE(buffer.IsEqual(&yes));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const bool*>(nullptr)));

    buffer.WriteString(nullptr);
    EXPECT_TRUE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    // Null text and empty text are different values, and this is checked in both directions.
    EXPECT_FALSE(buffer.IsEqual(""));
    buffer.WriteString("");
    EXPECT_TRUE(buffer.IsEqual(""));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    buffer.WriteString("abc");
    EXPECT_TRUE(buffer.IsEqual("abc"));
    EXPECT_FALSE(buffer.IsEqual("abd"));

    buffer.WriteBinary("ab", 2);
    EXPECT_TRUE(buffer.IsEqual("ab", 2));
    // The first byte matches, but a block is equal only if its size is too.
    EXPECT_FALSE(buffer.IsEqual("ab", 1));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const void*>(nullptr), 0));
    buffer.WriteBinary(nullptr, 0);
    EXPECT_TRUE(buffer.IsEqual(static_cast<const void*>(nullptr), 0));
}

TEST(DataBufferTest, WriteObjectAddsToAHeldObject)
{
    struct COther : ISerialize
    {
        bool Serialize(IWriteDataStream& stream) const override { return stream.WriteBool("flag", true); }
    };
    CDataBuffer buffer;
    buffer.WriteObject(CValues(1));
    // Unlike the scalar writes, a second WriteObject keeps the fields of the first, so "flag"
    // joins "n" and "t" in one object.
    buffer.WriteObject(COther());
    CRecordingStream stream;
    EXPECT_TRUE(buffer.WriteTo(stream, "o"));
    EXPECT_EQ(stream.Text(), "Object o={Bool flag=1;Int32 n=1;String t=\"text\"}");
}

TEST(DataBufferTest, IsCreatedByItsClassIdThroughTheRegistry)
{
    void* created = Velmo::Runtime::CreateObject(CDataBuffer::ClassId, CDataBuffer::ClassId);
    ASSERT_NE(created, nullptr);
    // A void* has no type of its own, so the cast must name the class whose id was requested. The
    // caller owns the result and deletes it below.
    auto* buffer = static_cast<CDataBuffer*>(created);
    EXPECT_EQ(buffer->GetType(), DataBufferType::None);
    EXPECT_STREQ(buffer->GetTypeId(), "{E39EF26D-BED5-40a7-8E3F-F563B4FC5CCE}");
    delete buffer;
}
