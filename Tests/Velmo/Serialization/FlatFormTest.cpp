/*
 * Checks the flat form of a single CDataBuffer value: one type byte, an eight-byte little-endian
 * length and the payload, except that an object's type byte is followed by its image without a
 * length. Values go out through SaveBinary, are compared with hand-built images and come back
 * through LoadBinary, which must refuse damaged and oversized input. The count passed to
 * LoadBinary works both ways: bytes available on entry, bytes consumed on return, 0 after a
 * failure. A failed load also leaves the buffer as None.
 */
#include "Velmo/Serialization/DataBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ImageBuilder.h"
#include "Velmo/Serialization/MemDataObject.h"

using namespace Velmo::Serialization;
using Velmo::Serialization::Testing::CImageBuilder;

namespace {

using Bytes = std::vector<unsigned char>;

// Reads from an exactly sized heap copy, so that a sanitizer sees any read past the end.
bool ReadFrom(CDataBuffer& buffer, const Bytes& bytes, std::size_t length, std::uint64_t* taken)
{
    const Bytes copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    *taken = copy.size();
    // An empty copy goes in as an explicit null pointer, because data() of an empty vector may or
    // may not be null.
    return buffer.LoadBinary(copy.empty() ? nullptr : copy.data(), taken);
}

class CEntries : public ISerialize
{
public:
    bool Serialize(IWriteDataStream& stream) const override { return stream.WriteInt("a", 1); }
};

} // namespace

TEST(DataBufferFlatForm, GoldenBytesOfEveryType)
{
    struct Case
    {
        const char* label;
        std::function<void(CDataBuffer&)> write;
        Bytes expected;
    };
    // The Int32 row spells out all 13 bytes by hand and so does not depend on CImageBuilder: type
    // 3, length 4 in eight bytes, then 5 in four. "hi" has length 3 because its NUL is counted,
    // while a null String has length 0.
    const Case cases[] = {
        {"None", [](CDataBuffer&) {}, CImageBuilder().Value(0, {}).Bytes()},
        {"Bool", [](CDataBuffer& b) { b.WriteBool(true); }, CImageBuilder().Value(2, {1}).Bytes()},
        {"Int32 5", [](CDataBuffer& b) { b.WriteInt(5); }, {3, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}},
        {"Float32", [](CDataBuffer& b) { b.WriteFloat(1.0f); }, CImageBuilder().Value(4, {0, 0, 0x80, 0x3f}).Bytes()},
        {"Float64", [](CDataBuffer& b) { b.WriteDouble(0.5); }, CImageBuilder().Value(5, {0, 0, 0, 0, 0, 0, 0xe0, 0x3f}).Bytes()},
        {"String", [](CDataBuffer& b) { b.WriteString("hi"); }, CImageBuilder().Value(6, {'h', 'i', 0}).Bytes()},
        {"null String", [](CDataBuffer& b) { b.WriteString(nullptr); }, CImageBuilder().Value(6, {}).Bytes()},
        {"Bytes", [](CDataBuffer& b) { b.WriteBinary("\x01\xff", 2); }, CImageBuilder().Value(7, {1, 0xff}).Bytes()},
        {"empty Bytes", [](CDataBuffer& b) { b.WriteBinary(nullptr, 0); }, CImageBuilder().Value(7, {}).Bytes()},
        {"Int64", [](CDataBuffer& b) { b.WriteInt64(-2); }, CImageBuilder().Value(8, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}).Bytes()},
        {"Object", [](CDataBuffer& b) { b.WriteObject(CEntries()); },
         CImageBuilder().Raw({1}).Header(1).Name("a").Value(3, {1, 0, 0, 0}).Bytes()},
    };
    for (const Case& c : cases)
    {
        CDataBuffer buffer;
        c.write(buffer);
        ASSERT_EQ(buffer.GetBinarySize(), c.expected.size()) << c.label;

        // Three spare bytes of 0xee stand behind the value: the last one is checked after the
        // save, and the load below gets all three as trailing data.
        Bytes out(c.expected.size() + 3, 0xee);
        std::uint64_t written = 0;
        ASSERT_TRUE(buffer.SaveBinary(out.data(), &written)) << c.label;
        EXPECT_EQ(written, c.expected.size()) << c.label;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), c.expected) << c.label;
        EXPECT_EQ(out.back(), 0xee) << c.label << ": nothing written past the value";

        // Read back from the bytes with others behind them: only the value's are taken,
        // and the value read writes the same bytes again.
        CDataBuffer read;
        read.WriteString("old");
        std::uint64_t taken = out.size();
        ASSERT_TRUE(read.LoadBinary(out.data(), &taken)) << c.label;
        EXPECT_EQ(taken, c.expected.size()) << c.label;
        EXPECT_EQ(read.GetType(), buffer.GetType()) << c.label;
        Bytes again(read.GetBinarySize());
        ASSERT_TRUE(read.SaveBinary(again.data(), &written)) << c.label;
        EXPECT_EQ(again, c.expected) << c.label;

        // A value that is not an object has a length: every shorter prefix fails.
        if (buffer.GetType() == DataBufferType::Object)
            continue;
        // Lengths 0 to 8 cut the header, longer ones the payload. On the first pass read still
        // holds the full value, so the None check shows that a failed load drops it.
        for (std::size_t length = 0; length < c.expected.size(); ++length)
        {
            EXPECT_FALSE(ReadFrom(read, c.expected, length, &taken)) << c.label << " cut to " << length;
            EXPECT_EQ(taken, 0u) << c.label << " cut to " << length;
            EXPECT_EQ(read.GetType(), DataBufferType::None) << c.label << " cut to " << length;
        }
    }
}

TEST(DataBufferFlatForm, CorruptValuesAreRefused)
{
    struct Case
    {
        const char* label;
        Bytes bytes;
    };
    // Two lengths aim at 64-bit wrap-around: ~8 is 2^64 - 9, which plus the nine header bytes
    // gives 0, and ~0 plus 9 gives 8. Both sums are below the 11 bytes present, so a reader that
    // tested the sum would accept them.
    const Case cases[] = {
        {"no bytes", {}},
        {"type code 9", CImageBuilder().Value(9, {1, 2}).Bytes()},
        {"type code 255 alone", {0xff}},
        {"Int32 5 cut to 12 bytes", {3, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}},
        {"length past the end", CImageBuilder().Raw({7}).U64(3).Raw({1, 2}).Bytes()},
        {"length that wraps when the header is added", CImageBuilder().Raw({7}).U64(~std::uint64_t(8)).Raw({1, 2}).Bytes()},
        {"largest length", CImageBuilder().Raw({6}).U64(~std::uint64_t(0)).Raw({'a', 0}).Bytes()},
        {"text without its NUL", CImageBuilder().Value(6, {'h', 'i'}).Bytes()},
        {"text whose NUL is not last", CImageBuilder().Value(6, {'h', 0, 'i'}).Bytes()},
        {"object cut in its header", {1, 'V', 'e', 'M', 'm', 0}},
        {"object with a wrong magic", CImageBuilder().Raw({1, 'V', 'e', 'M', 'X'}).U64(0).Bytes()},
        {"object holding a bad value", CImageBuilder().Raw({1}).Header(1).Name("a").Value(10, {}).Bytes()},
    };
    for (const Case& c : cases)
    {
        CDataBuffer buffer;
        // A valid Int32 is stored first, so that the type check and the failing ReadInt show that
        // nothing of it survives.
        buffer.WriteInt(7);
        std::uint64_t taken = 99;
        EXPECT_FALSE(ReadFrom(buffer, c.bytes, c.bytes.size(), &taken)) << c.label;
        EXPECT_EQ(taken, 0u) << c.label;
        EXPECT_EQ(buffer.GetType(), DataBufferType::None) << c.label << ": the old value is gone";
        std::int32_t value = 0;
        EXPECT_FALSE(buffer.ReadInt(&value)) << c.label;
    }

    CDataBuffer buffer;
    std::uint64_t available = 20;
    EXPECT_FALSE(buffer.LoadBinary(nullptr, &available));
    EXPECT_EQ(available, 0u);
}

TEST(DataBufferFlatForm, OversizedPayloadIsRefusedBeforeAnyCopy)
{
    // A well-formed Bytes value just above the cap, in reserved memory of which only the
    // header page is touched: a reader that allocated and copied it would touch it all.
    const std::uint64_t length = CDataBuffer::MaxFlatLength + 1;
    // Nine more bytes for type and length make the value complete, so its size is the only ground
    // for refusing it.
    const std::size_t size = static_cast<std::size_t>(length + 9);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(memory);
    bytes[0] = 7;
    // memcpy stores the length in host order, which equals the flat form on a little-endian
    // machine.
    std::memcpy(bytes + 1, &length, 8);

    CDataBuffer buffer;
    std::uint64_t taken = size;
    EXPECT_FALSE(buffer.LoadBinary(bytes, &taken));
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(buffer.GetType(), DataBufferType::None);
    munmap(memory, size);
}

// The pointer type selects the IsEqual overload, and a value matches only if the buffer stores
// exactly that type: 5 as Int32 equals neither an Int64 5 nor a double 5.
TEST(DataBufferEquality, ComparesOnlyWithinTheStoredType)
{
    CDataBuffer buffer;
    const std::int32_t i5 = 5;
    const std::int64_t l5 = 5;
    const double d5 = 5;
    buffer.WriteInt(5);
    EXPECT_TRUE(buffer.IsEqual(&i5));
    EXPECT_FALSE(buffer.IsEqual(&l5));
    EXPECT_FALSE(buffer.IsEqual(&d5));
    buffer.WriteInt64(5);
    EXPECT_TRUE(buffer.IsEqual(&l5));
    EXPECT_FALSE(buffer.IsEqual(&i5));
    buffer.WriteDouble(5);
    EXPECT_TRUE(buffer.IsEqual(&d5));
    const float f5 = 5;
    EXPECT_FALSE(buffer.IsEqual(&f5));
    buffer.WriteFloat(5);
    EXPECT_TRUE(buffer.IsEqual(&f5));
    const bool yes = true;
    EXPECT_FALSE(buffer.IsEqual(&yes));
    buffer.WriteBool(true);
    EXPECT_TRUE(buffer.IsEqual(&yes));

    buffer.WriteString(nullptr);
    // The cast picks the text overload, since a bare nullptr would fit several pointer types. A
    // null text equals null but not the empty text.
    EXPECT_TRUE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(buffer.IsEqual(""));
    buffer.WriteString("x");
    EXPECT_TRUE(buffer.IsEqual("x"));
    EXPECT_FALSE(buffer.IsEqual(static_cast<const char*>(nullptr)));

    buffer.WriteBinary(nullptr, 0);
    EXPECT_TRUE(buffer.IsEqual(nullptr, 0));
    // An empty Bytes value and a null String both have an empty payload, yet the type keeps them
    // apart.
    EXPECT_FALSE(buffer.IsEqual(static_cast<const char*>(nullptr)));
    buffer.WriteBinary("ab", 2);
    EXPECT_TRUE(buffer.IsEqual("ab", 2));
    EXPECT_FALSE(buffer.IsEqual("ab", 1));

    buffer.Clear();
    EXPECT_EQ(buffer.GetType(), DataBufferType::None);
    // None still takes nine bytes in the flat form: type byte 0 and a length of 0.
    EXPECT_EQ(buffer.GetBinarySize(), 9u);
}
