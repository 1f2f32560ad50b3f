/*
 * Pins down the binary image of data objects and single values byte by byte, and how loading
 * reacts to damaged images. An object image is the four bytes VeMm, an eight-byte count with the
 * low byte first, and then the entries. An entry is a NUL-terminated name, a type byte, an
 * eight-byte length and the payload, except that a nested object has its own header in place of
 * the length. Save and Load wrap the two directions, and CImageBuilder assembles images, broken
 * ones included.
 */
#include "Velmo/Serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "RecordingStream.h"

using namespace Velmo::Serialization;
using Velmo::Serialization::Testing::CImageBuilder;
using Velmo::Serialization::Testing::Describe;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Save(const CMemDataObject& object)
{
    // SaveBinary is given no buffer size, so the buffer must already have GetBinarySize bytes.
    // Comparing the written count with it ties the two results together.
    Bytes image(object.GetBinarySize());
    std::uint64_t written = 0;
    EXPECT_TRUE(object.SaveBinary(image.data(), &written));
    EXPECT_EQ(written, image.size());
    return image;
}

// Loads from an exactly sized heap copy, so that a sanitizer sees any read past the end.
bool Load(CMemDataObject& object, const Bytes& image, std::size_t length, std::uint64_t* consumed)
{
    // The variable behind consumed works both ways: the number of available bytes goes in, and the
    // number of bytes used comes back, which is 0 after a failure.
    const Bytes copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
    *consumed = copy.size();
    // An empty vector may return either a null or a non-null pointer, so null is passed explicitly
    // to keep the case the same everywhere.
    return object.LoadBinary(copy.empty() ? nullptr : copy.data(), consumed);
}

bool Load(CMemDataObject& object, const Bytes& image, std::uint64_t* consumed)
{
    return Load(object, image, image.size(), consumed);
}

class CStringChild : public ISerialize
{
public:
    bool Serialize(IWriteDataStream& stream) const override { return stream.WriteString("s", "hi"); }
};

} // namespace

TEST(MemDataObjectBinary, EmptyObjectImage)
{
    const CMemDataObject empty;
    const Bytes expected = {'V', 'e', 'M', 'm', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(empty.GetBinarySize(), 12u);
    EXPECT_EQ(Save(empty), expected);

    CMemDataObject loaded;
    std::uint64_t consumed = 0;
    EXPECT_TRUE(Load(loaded, expected, &consumed));
    EXPECT_EQ(consumed, 12u);
    EXPECT_EQ(loaded.GetCount(), 0u);
}

TEST(MemDataObjectBinary, Int32EntryImage)
{
    CMemDataObject object;
    object.WriteInt("a", 1);
    // After the 12 header bytes come the name with its NUL (2), type 3 (1), the length 4 (8) and
    // the value 1 (4), 27 bytes in all.
    const Bytes expected = {'V', 'e', 'M', 'm', 1, 0, 0, 0, 0, 0, 0, 0, //
                            0x61, 0x00, 0x03, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Save(object), expected);
}

TEST(MemDataObjectBinary, NestedObjectImage)
{
    CMemDataObject object;
    object.WriteObject("o", CStringChild());
    // Type byte 1 is followed directly by the nested header. The text length 3 includes the NUL.
    // The sizes add up to 12 + 3 + 12 + 3 + 8 + 3 = 41 bytes.
    const Bytes expected = {'V', 'e', 'M', 'm', 1, 0, 0, 0, 0, 0, 0, 0, 'o', 0, 0x01, //
                            'V', 'e', 'M', 'm', 1, 0, 0, 0, 0, 0, 0, 0, 's', 0, 0x06, 3, 0, 0, 0, 0, 0, 0, 0, 'h', 'i', 0};
    EXPECT_EQ(Save(object), expected);

    CMemDataObject loaded;
    std::uint64_t consumed = 0;
    ASSERT_TRUE(Load(loaded, expected, &consumed));
    EXPECT_EQ(consumed, expected.size());
    EXPECT_EQ(Describe(loaded), Describe(object));
}

// Loading stops at the announced count or at the end of the data, whichever comes first. The first
// image announces 5 entries and holds 1, which loads. The second announces 1 and holds 2, so
// consumed equals the mark set between them and b is left out.
TEST(MemDataObjectBinary, CountIsOnlyABound)
{
    // More entries announced than present: success when the data ends after an entry.
    const Bytes more = CImageBuilder().Header(5).Name("a").Value(3, {1, 0, 0, 0}).Bytes();
    CMemDataObject object;
    std::uint64_t consumed = 0;
    EXPECT_TRUE(Load(object, more, &consumed));
    EXPECT_EQ(consumed, more.size());
    EXPECT_EQ(object.GetCount(), 1u);

    // Fewer announced: the rest is not consumed.
    CImageBuilder fewer;
    fewer.Header(1).Name("a").Value(3, {1, 0, 0, 0}).Mark().Name("b").Value(3, {2, 0, 0, 0});
    EXPECT_TRUE(Load(object, fewer.Bytes(), &consumed));
    EXPECT_EQ(consumed, fewer.Marks()[0]);
    EXPECT_FALSE(object.HasValue("b"));
}

TEST(MemDataObjectBinary, DuplicateNameKeepsTheLaterValue)
{
    // The later entry replaces the type along with the value, so a can no longer be read as an
    // int.
    const Bytes image = CImageBuilder().Header(2).Name("a").Value(3, {1, 0, 0, 0}).Name("a").Value(6, {'x', 0}).Bytes();
    CMemDataObject object;
    std::uint64_t consumed = 0;
    ASSERT_TRUE(Load(object, image, &consumed));
    EXPECT_EQ(consumed, image.size());
    EXPECT_EQ(object.GetCount(), 1u);
    std::int32_t number = 0;
    EXPECT_FALSE(object.ReadInt("a", &number));
    char* text = nullptr;
    ASSERT_TRUE(object.ReadString("a", &text));
    EXPECT_STREQ(text, "x");
    // ReadString hands over an array that the caller must delete.
    delete[] text;
}

TEST(MemDataObjectBinary, AnyByteOfABoolReadsAsAFlag)
{
    // The byte 2 shows that true is not limited to 1. The flag is false before the first read and
    // true before the second, so each check proves that the read wrote it.
    const Bytes image = CImageBuilder().Header(2).Name("t").Value(2, {2}).Name("f").Value(2, {0}).Bytes();
    CMemDataObject object;
    std::uint64_t consumed = 0;
    ASSERT_TRUE(Load(object, image, &consumed));
    bool flag = false;
    EXPECT_TRUE(object.ReadBool("t", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(object.ReadBool("f", &flag));
    EXPECT_FALSE(flag);
}

TEST(MemDataObjectBinary, CorruptImagesAreRefused)
{
    const Bytes header = CImageBuilder().Header(1).Bytes();
    struct Case
    {
        const char* label;
        Bytes image;
    };
    // Each image fails in its first entry or before it. In the wrapping case ~8 is 2^64 - 9;
    // adding the 9 bytes of type and length gives 2^64, which wraps to 0, so a bounds check that
    // adds before comparing would let it pass. The largest length tests the same kind of overflow
    // at its extreme.
    const Case cases[] = {
        {"no bytes", {}},
        {"header cut short", Bytes(header.begin(), header.end() - 1)},
        {"wrong magic", CImageBuilder().Raw({'V', 'e', 'M', 'M'}).U64(0).Bytes()},
        {"empty name", CImageBuilder().Header(1).Name("").Value(3, {1, 0, 0, 0}).Bytes()},
        {"unterminated name", CImageBuilder().Header(1).Raw({'a', 'b', 'c'}).Bytes()},
        {"nothing after the name", CImageBuilder().Header(1).Name("a").Bytes()},
        {"type code 9", CImageBuilder().Header(1).Name("a").Value(9, {}).Bytes()},
        {"type byte alone", CImageBuilder().Header(1).Name("a").Raw({3}).Bytes()},
        {"length cut short", CImageBuilder().Header(1).Name("a").Raw({3, 4, 0, 0, 0}).Bytes()},
        {"length past the end", CImageBuilder().Header(1).Name("a").Raw({3}).U64(5).Raw({1, 0, 0, 0}).Bytes()},
        {"length that wraps with the header", CImageBuilder().Header(1).Name("a").Raw({7}).U64(~std::uint64_t(8)).Raw({1, 2}).Bytes()},
        {"largest length", CImageBuilder().Header(1).Name("a").Raw({7}).U64(~std::uint64_t(0)).Raw({1, 2}).Bytes()},
        {"text without its NUL", CImageBuilder().Header(1).Name("a").Value(6, {'h', 'i'}).Bytes()},
        {"nested header cut short", CImageBuilder().Header(1).Name("o").Raw({1, 'V', 'e', 'M', 'm', 1}).Bytes()},
        {"nested wrong magic", CImageBuilder().Header(1).Name("o").Raw({1}).Raw({'X', 'e', 'M', 'm'}).U64(0).Bytes()},
        {"bad value inside nested", CImageBuilder().Header(1).Name("o").Raw({1}).Header(1).Name("a").Value(12, {}).Bytes()},
    };
    for (const Case& c : cases)
    {
        CMemDataObject object;
        // The old entry shows that a failed load also discards what the object held before.
        object.WriteInt("old", 1);
        std::uint64_t consumed = 0;
        EXPECT_FALSE(Load(object, c.image, &consumed)) << c.label;
        EXPECT_EQ(consumed, 0u) << c.label;
        EXPECT_FALSE(object.HasValue("old")) << c.label;
        EXPECT_EQ(object.GetCount(), 0u) << c.label;
    }
}

TEST(MemDataObjectBinary, ValueThatFailsIsNotInserted)
{
    // Entry b claims 50 bytes, but only the 15 bytes of entry c follow. Loading therefore keeps a,
    // fails at b and never reaches c. A caller must not take an object for empty just because
    // loading failed with consumed at 0.
    const Bytes image = CImageBuilder().Header(3).Name("a").Value(3, {1, 0, 0, 0}).Name("b").Raw({3}).U64(50).Name("c").Value(3, {1, 0, 0, 0}).Bytes();
    CMemDataObject object;
    std::uint64_t consumed = 0;
    EXPECT_FALSE(Load(object, image, &consumed));
    EXPECT_EQ(consumed, 0u);
    EXPECT_TRUE(object.HasValue("a")) << "entries read before the failure stay";
    EXPECT_FALSE(object.HasValue("b"));
    EXPECT_FALSE(object.HasValue("c"));
}

TEST(MemDataObjectBinary, EveryPrefixEitherEndsAtAnEntryOrFails)
{
    // Nested objects have no length of their own: the image may end after any complete
    // entry at any level (the counts then only bound), and nowhere else.
    CImageBuilder builder;
    // The marks fall at 12, 27, 42, 56, 67 and 86. The outer count covers a, o and z, the inner
    // one s and e. There is no mark between the type byte of o and its header, because a nested
    // object without a full header is not a valid end.
    builder.Header(3).Mark();
    builder.Name("a").Value(3, {1, 0, 0, 0}).Mark();
    builder.Name("o").Raw({1}).Header(2).Mark();
    builder.Name("s").Value(6, {'h', 'i', 0}).Mark();
    builder.Name("e").Value(7, {}).Mark();
    builder.Name("z").Value(5, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}).Mark();
    const Bytes& image = builder.Bytes();
    ASSERT_EQ(builder.Marks().back(), image.size());

    // Runs up to and including the full length. Length 0 has no mark and so must fail.
    for (std::size_t length = 0; length <= image.size(); ++length)
    {
        const bool boundary = std::count(builder.Marks().begin(), builder.Marks().end(), length) > 0;
        CMemDataObject object;
        std::uint64_t consumed = 0;
        EXPECT_EQ(Load(object, image, length, &consumed), boundary) << "length " << length;
        EXPECT_EQ(consumed, boundary ? length : 0u) << "length " << length;
    }
}

TEST(MemDataObjectBinary, NestingDepthIsCapped)
{
    // An object whose single entry nests `depth` objects below it.
    const auto nested = [](unsigned depth) {
        CImageBuilder builder;
        // Each level adds 12 + 2 + 1 = 15 bytes and the innermost empty object 12, so depth 1
        // gives 27 bytes.
        for (unsigned i = 0; i < depth; ++i)
            builder.Header(1).Name("n").Raw({1});
        builder.Header(0);
        return builder.Bytes();
    };
    CMemDataObject object;
    std::uint64_t consumed = 0;
    const Bytes deepest = nested(CMemDataObject::MaxBinaryDepth);
    EXPECT_TRUE(Load(object, deepest, &consumed));
    EXPECT_EQ(consumed, deepest.size());
    EXPECT_EQ(object.GetBinarySize(), deepest.size());

    // The limit counts levels below the outermost object: exactly MaxBinaryDepth load, and one
    // more is refused. The image with 100000 levels, about 1.5 million bytes, would exhaust the
    // stack of a recursive loader that had no limit.
    EXPECT_FALSE(Load(object, nested(CMemDataObject::MaxBinaryDepth + 1), &consumed));
    EXPECT_FALSE(Load(object, nested(100000), &consumed));
}

TEST(DataBufferBinary, ValueImage)
{
    CDataBuffer buffer;
    buffer.WriteString("ab");
    // A lone value has neither magic nor name, just type, length and payload: 1 + 8 + 3 = 12
    // bytes.
    const Bytes expected = {0x06, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0};
    ASSERT_EQ(buffer.GetBinarySize(), expected.size());
    // The four extra bytes stand for data that follows the value. Loading is offered all 16 bytes
    // and must report 12, so that a caller can continue from there.
    Bytes image(expected.size() + 4, 0xee);
    std::uint64_t written = 0;
    ASSERT_TRUE(buffer.SaveBinary(image.data(), &written));
    EXPECT_EQ(written, expected.size());
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 12), expected);

    CDataBuffer loaded;
    std::uint64_t size = image.size();
    ASSERT_TRUE(loaded.LoadBinary(image.data(), &size));
    EXPECT_EQ(size, expected.size()) << "only the value's bytes are consumed";
    EXPECT_TRUE(loaded.IsEqual("ab"));

    // Five bytes end inside the eight-byte length. The failure also drops the text loaded before,
    // which leaves the type None.
    size = 5;
    EXPECT_FALSE(loaded.LoadBinary(expected.data(), &size));
    EXPECT_EQ(loaded.GetType(), DataBufferType::None);
}
