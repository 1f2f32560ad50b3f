/*
 * Carries a CMemDataObject over in three ways, through its binary image, its stream form and its
 * copy constructor, and checks that the result equals the source. A case from the table fills the
 * source in SetUp, which also takes the source's text description. Each test then builds a second
 * object and compares its description with that one, so types, names and exact values all count.
 */
#include "Velmo/Serialization/MemDataObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ImageBuilder.h"
#include "RecordingStream.h"

using namespace Velmo::Serialization;
using Velmo::Serialization::Testing::CImageBuilder;
using Velmo::Serialization::Testing::Describe;

namespace {

class CNested : public ISerialize
{
public:
    bool Serialize(IWriteDataStream& stream) const override
    {
        struct CInner : ISerialize
        {
            bool Serialize(IWriteDataStream& s) const override { return s.WriteString("deep", nullptr); }
        };
        return stream.WriteInt64("i", -1) && stream.WriteObject("inner", CInner()) && stream.WriteBinary("b", "", 0);
    }
};

struct RoundTripCase
{
    const char* label;
    // A plain function pointer: the lambdas in the table must stay without captures to convert to
    // it.
    void (*fill)(CMemDataObject&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTripCase.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.label;
}

const RoundTripCase RoundTripCases[] = {
    {"BoolTrue", [](CMemDataObject& o) { o.WriteBool("v", true); }},
    {"BoolFalse", [](CMemDataObject& o) { o.WriteBool("v", false); }},
    {"Int32Min", [](CMemDataObject& o) { o.WriteInt("v", INT32_MIN); }},
    {"Int32Negative", [](CMemDataObject& o) { o.WriteInt("v", -123456); }},
    {"Float32", [](CMemDataObject& o) { o.WriteFloat("v", 1.5f); }},
    {"Float32NegativeZero", [](CMemDataObject& o) { o.WriteFloat("v", -0.0f); }},
    {"Float32Denormal", [](CMemDataObject& o) { o.WriteFloat("v", FLT_TRUE_MIN); }},
    {"Float64", [](CMemDataObject& o) { o.WriteDouble("v", 0.1); }},
    {"Float64Infinite", [](CMemDataObject& o) { o.WriteDouble("v", -HUGE_VAL); }},
    {"Int64Min", [](CMemDataObject& o) { o.WriteInt64("v", INT64_MIN); }},
    {"String", [](CMemDataObject& o) { o.WriteString("v", "h\xc3\xa9llo"); }},
    {"EmptyString", [](CMemDataObject& o) { o.WriteString("v", ""); }},
    {"NullString", [](CMemDataObject& o) { o.WriteString("v", nullptr); }},
    {"Bytes", [](CMemDataObject& o) { o.WriteBinary("v", "\x00\xff\x10", 3); }},
    {"EmptyBytes", [](CMemDataObject& o) { o.WriteBinary("v", nullptr, 0); }},
    {"NestedObjects", [](CMemDataObject& o) { o.WriteObject("v", CNested()); }},
    {"None",
     [](CMemDataObject& o) {
         // This entry comes from a hand-built image with a single value of no type, not from a
         // Write call. A failed ASSERT here leaves only the lambda, but as a fatal failure during
         // SetUp it still keeps the test body from running.
         const auto image = CImageBuilder().Header(1).Name("v").Value(0, {}).Bytes();
         std::uint64_t size = image.size();
         ASSERT_TRUE(o.LoadBinary(image.data(), &size));
     }},
    {"SeveralEntries",
     [](CMemDataObject& o) {
         o.WriteInt("a", 1);
         o.WriteString("b", "two");
         o.WriteObject("c", CNested());
         // The name is UTF-8 outside ASCII. A hex escape runs on over hex digits; it ends before
         // the t because t is not one.
         o.WriteDouble("\xc3\xa9t\xc3\xa9", 2.5);
     }},
};

class MemDataObjectRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
protected:
    void SetUp() override
    {
        GetParam().fill(m_source);
        m_expected = Describe(m_source);
    }

    CMemDataObject m_source;
    std::string m_expected;
};

} // namespace

TEST_P(MemDataObjectRoundTrip, BinaryImage)
{
    // Ask for the size first: SaveBinary is told no capacity, so the buffer must already be large
    // enough.
    const std::uint64_t size = m_source.GetBinarySize();
    std::vector<unsigned char> image(size);
    std::uint64_t written = 0;
    ASSERT_TRUE(m_source.SaveBinary(image.data(), &written));
    ASSERT_EQ(written, size);

    CMemDataObject loaded;
    // Loading must replace, not merge: a surviving "stale" would show up in the description.
    loaded.WriteInt("stale", 1);
    std::uint64_t consumed = image.size();
    ASSERT_TRUE(loaded.LoadBinary(image.data(), &consumed));
    EXPECT_EQ(consumed, size);
    EXPECT_EQ(Describe(loaded), m_expected);
}

TEST_P(MemDataObjectRoundTrip, StreamForm)
{
    // A CMemDataObject serves as the stream itself, first as the writer, then as the reader.
    CMemDataObject stream;
    ASSERT_TRUE(m_source.Serialize(stream));
    CMemDataObject loaded;
    loaded.WriteInt("stale", 1);
    ASSERT_TRUE(loaded.DeSerialize(stream));
    EXPECT_EQ(Describe(loaded), m_expected);
}

TEST_P(MemDataObjectRoundTrip, Copy)
{
    const CMemDataObject copy(m_source);
    EXPECT_EQ(Describe(copy), m_expected);
}

// The label becomes the end of the test name, as in BinaryImage/BoolTrue, so labels must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, MemDataObjectRoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& info) { return std::string(info.param.label); });
