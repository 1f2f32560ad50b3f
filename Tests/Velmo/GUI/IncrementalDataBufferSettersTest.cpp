#include <gtest/gtest.h>

#include <cstdint>

#include "Velmo/Serialization/DataBuffer.h"
#include "Velmo/Serialization/IncrementalDataBuffer.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace IncrementalDataBufferSettersTestLocal
{

namespace
{

using Velmo::Serialization::CIncrementalDataBuffer;
using Velmo::Serialization::CIncrementalMemDataObject;
using Velmo::Serialization::DataBufferType;

// A nested snapshot that reports its destruction.
class CWatchedObject : public CIncrementalMemDataObject
{
public:
    explicit CWatchedObject(bool& destroyed) : CIncrementalMemDataObject(nullptr), destroyed(destroyed) {}
    ~CWatchedObject() override { destroyed = true; }

private:
    bool& destroyed;
};

TEST(IncrementalDataBufferSettersTest, SetIntHoldsTheValueWithItsType)
{
    CIncrementalDataBuffer buffer(nullptr);

    const std::int32_t i = -123456;
    ASSERT_TRUE(buffer.SetInt(&i));
    std::int32_t readInt = 0;
    EXPECT_EQ(DataBufferType::Int32, buffer.GetType());
    EXPECT_TRUE(buffer.ReadInt(&readInt));
    EXPECT_EQ(i, readInt);
}

TEST(IncrementalDataBufferSettersTest, SetIntReleasesWhatWasHeld)
{
    // An object is deleted before the int is stored.
    bool destroyed = false;
    CIncrementalDataBuffer buffer(nullptr);
    buffer.AdoptObject(new CWatchedObject(destroyed));
    const std::int32_t seven = 7;
    ASSERT_TRUE(buffer.SetInt(&seven));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, buffer.GetObject());

    // A null value changes nothing.
    EXPECT_FALSE(buffer.SetInt(nullptr));
    EXPECT_TRUE(buffer.IsEqual(&seven));
}

} // namespace

} // namespace IncrementalDataBufferSettersTestLocal
