#include <gtest/gtest.h>

#include <cstdint>

#include "Velmo/Serialization/DataBuffer.h"
#include "Velmo/Serialization/IncrementalDataBuffer.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"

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

TEST(IncrementalDataBufferSettersTest, EachSetterHoldsTheValueWithItsType)
{
    CIncrementalDataBuffer buffer(nullptr);

    const std::int32_t i = -123456;
    ASSERT_TRUE(buffer.SetInt(&i));
    std::int32_t readInt = 0;
    EXPECT_EQ(DataBufferType::Int32, buffer.GetType());
    EXPECT_TRUE(buffer.ReadInt(&readInt));
    EXPECT_EQ(i, readInt);

    const float f = 0.25f;
    ASSERT_TRUE(buffer.SetFloat(&f));
    float readFloat = 0;
    EXPECT_EQ(DataBufferType::Float32, buffer.GetType());
    EXPECT_TRUE(buffer.ReadFloat(&readFloat));
    EXPECT_EQ(f, readFloat);
    EXPECT_FALSE(buffer.ReadInt(&readInt)); // the int is gone

    int target = 0;
    void* const pointer = &target;
    ASSERT_TRUE(buffer.SetPointer(&pointer));
    EXPECT_EQ(DataBufferType::Int64, buffer.GetType());
    std::int64_t readPointer = 0;
    EXPECT_TRUE(buffer.ReadInt64(&readPointer));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(&target), readPointer); // the address, not the int

    const bool b = true;
    ASSERT_TRUE(buffer.SetBool(&b));
    EXPECT_EQ(DataBufferType::Bool, buffer.GetType());
    bool readBool = false;
    EXPECT_TRUE(buffer.ReadBool(&readBool));
    EXPECT_TRUE(readBool);
    // Reads check the stored length, so the read above proves one byte; a one-byte twin agrees.
    CIncrementalDataBuffer twin(nullptr);
    twin.WriteBool(true);
    EXPECT_TRUE(buffer.IsSame(twin));
}

TEST(IncrementalDataBufferSettersTest, SettersReleaseWhatWasHeld)
{
    // An object is deleted before the int is stored.
    bool destroyed = false;
    CIncrementalDataBuffer buffer(nullptr);
    buffer.AdoptObject(new CWatchedObject(destroyed));
    const std::int32_t seven = 7;
    ASSERT_TRUE(buffer.SetInt(&seven));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, buffer.GetObject());

    // A string gives way to 8 bytes of double.
    ASSERT_TRUE(buffer.WriteString("a longer text than eight bytes"));
    const double d = -2.5;
    ASSERT_TRUE(buffer.SetDouble(&d));
    EXPECT_EQ(DataBufferType::Float64, buffer.GetType());
    double readDouble = 0;
    EXPECT_TRUE(buffer.ReadDouble(&readDouble));
    EXPECT_EQ(d, readDouble);
    EXPECT_TRUE(buffer.IsEqual(&d));
    char* text = nullptr;
    EXPECT_FALSE(buffer.ReadString(&text));

    // A null value changes nothing.
    EXPECT_FALSE(buffer.SetInt(nullptr));
    EXPECT_FALSE(buffer.SetFloat(nullptr));
    EXPECT_FALSE(buffer.SetDouble(nullptr));
    EXPECT_FALSE(buffer.SetPointer(nullptr));
    EXPECT_FALSE(buffer.SetBool(nullptr));
    EXPECT_TRUE(buffer.IsEqual(&d));
}

} // namespace
