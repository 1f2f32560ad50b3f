/*
 * Stores objects together with their class id and reads them back through an interface pointer.
 * CTypeSerializer writes "isNull", "type" and the content under a name derived from the class id.
 * TRuntimeDeSerializer compares the stored type with the object in the caller's slot, then reads
 * in place or has the static factory create an object of the stored class. Most tests go through
 * WriteShape and ReadShape, while WriteRawTyped builds streams that the serializer would not
 * write. The fixture compares the number of living shapes before and after each test, which checks
 * ownership even where a test has no explicit check for it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Velmo/Core/Command.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/IncrementalMemDataObject.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/NamedValues.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace {

using namespace Velmo::Serialization;

// A small registered hierarchy; `live` counts objects so that leaks and double frees show.
class ITestShape : public virtual ITypeSerializable
{
public:
    static constexpr char InterfaceId[] = "{5B1F9E2C-7A41-4D0B-9C3E-2F6A8D1E4B70}";
    static inline int live = 0;

    // Counts only objects made by this constructor; the implicit copy constructor would bypass it,
    // so shapes are passed around by pointer.
    ITestShape() { ++live; }
    ~ITestShape() override { --live; }

    bool Serialize(IWriteDataStream& stream) const override { return stream.WriteInt("size", size); }
    bool DeSerialize(const IReadDataStream& stream) override { return stream.ReadInt("size", &size); }

    int size = 0;
};

class CTestSquare : public ITestShape
{
public:
    static constexpr char ClassId[] = "{A3C0D7E1-2B94-4F68-8E15-70C9B2D4F613}";
    // This text is what ends up under "type" in the stream, and what reading uses to choose the
    // class.
    const char* GetTypeId() const override { return ClassId; }
};

class CTestCircle : public ITestShape
{
public:
    static constexpr char ClassId[] = "{E6F21B08-94D3-4A7C-B05E-13D8C6A92F47}";
    const char* GetTypeId() const override { return ClassId; }
};

// An interface no test class is registered for.
class ITestOther : public virtual ITypeSerializable
{
public:
    static constexpr char InterfaceId[] = "{9D4E2A17-C6B3-4E85-A0F1-5B7C3D9E2A68}";
};

// Has the form of a class id but belongs to neither test class.
constexpr char kUnknownClass[] = "{00000000-1111-2222-3333-444444444444}";

} // namespace

// An explicit instantiation with a qualified name must stand in a namespace that encloses the
// template's own, which is why the unnamed namespace is closed here and reopened below. These two
// lines are what ties each class to ITestShape; without them the factory could not create it from
// its id.
template struct Velmo::Runtime::TStaticFactory<CTestSquare, ITestShape>;
template struct Velmo::Runtime::TStaticFactory<CTestCircle, ITestShape>;

namespace {

class TypedSerializationTest : public ::testing::Test
{
protected:
    void SetUp() override { liveAtStart = ITestShape::live; }
    // Runs after the test body's locals are gone, so shapes on the stack or in a unique_ptr no
    // longer count.
    void TearDown() override { EXPECT_EQ(ITestShape::live, liveAtStart) << "a shape leaked or was freed twice"; }

    // Writes `shape` as the typed object "shape" of `data`.
    static void WriteShape(CMemDataObject& data, const ITestShape* shape)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(data.WriteObject("shape", CTypeSerializer(shape)));
    }

    // The reader gets the address of the caller's own pointer and may replace or null it. Whatever
    // the slot holds afterwards is the caller's to delete. Ownership 1 lets the reader destroy an
    // object it replaces; 0 leaves that object to the caller.
    static bool ReadShape(const IReadDataStream& data, ITestShape*& slot, int ownership = 1)
    {
        TRuntimeDeSerializer<ITestShape> reader(&slot, nullptr, ownership);
        return data.ReadObject("shape", reader);
    }

    // A typed object written by hand: "isNull" false, the given type, content under `contentName`.
    static void WriteRawTyped(CMemDataObject& data, const char* type, const char* contentName, int size)
    {
        CMemDataObject content;
        content.WriteInt("size", size);
        CMemDataObject typed;
        typed.WriteBool("isNull", false);
        typed.WriteString("type", type);
        // The writer wrapper puts "size" directly under the content name. Passing the
        // CMemDataObject itself would write its stream form with "data" and "ids", where a shape
        // would not find "size".
        typed.WriteObject(contentName, CMemDataObjectWriter(&content));
        data.WriteObject("shape", CMemDataObjectWriter(&typed));
    }

    int liveAtStart = 0;
};

// Looks at the keys of a typed object.
class CCapture : public IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream& stream) override
    {
        hasIsNull = stream.ReadBool("isNull", &isNull);
        // ReadString hands over an array that this class must free, so the one from an earlier
        // read goes first. Clearing the pointer keeps the destructor from freeing it again if no
        // new text arrives.
        delete[] type;
        type = nullptr;
        hasType = stream.ReadString("type", &type);
        CTestSquare probe;
        // The content name depends on the type, so without a type there is nothing to look up. The
        // probe lives on the stack and leaves the count of shapes balanced.
        hasEncodedContent = hasType && stream.ReadObject(Detail::TypedContentName(type).GetCString(), probe);
        // Succeeds whatever was found, so that missing keys show in the flags and not as a failed
        // ReadObject.
        return true;
    }
    ~CCapture() override { delete[] type; }

    bool hasIsNull = false;
    bool isNull = false;
    bool hasType = false;
    bool hasEncodedContent = false;
    char* type = nullptr;
};

TEST_F(TypedSerializationTest, ContentIsStoredUnderTheSafeBase64NameOfContentAndClassId)
{
    // "content" + class id, Base64 with '.' and '_' and no padding.
    const auto name = Detail::TypedContentName("{A3C0D7E1-2B94-4F68-8E15-70C9B2D4F613}");
    // 7 bytes of "content" plus 38 of the id make 45, which is 15 groups of three and so 60
    // characters without any padding. The next check has 8 bytes: two full groups give 8
    // characters, the last two bytes give 3, and the '=' that would follow is left out.
    EXPECT_STREQ(name.GetCString(), "Y29udGVudHtBM0MwRDdFMS0yQjk0LTRGNjgtOEUxNS03MEM5QjJENEY2MTN9");
    EXPECT_STREQ(Detail::TypedContentName("\xFB").GetCString(), "Y29udGVudPs");
}

TEST_F(TypedSerializationTest, RoundTripCreatesTheStoredClassThroughTheRegistry)
{
    CTestCircle circle;
    circle.size = 7;
    CMemDataObject data;
    WriteShape(data, &circle);

    CCapture capture;
    ASSERT_TRUE(data.ReadObject("shape", capture));
    EXPECT_TRUE(capture.hasIsNull);
    EXPECT_FALSE(capture.isNull);
    EXPECT_STREQ(capture.type, CTestCircle::ClassId);
    EXPECT_TRUE(capture.hasEncodedContent);

    ITestShape* slot = nullptr;
    ASSERT_TRUE(ReadShape(data, slot));
    // Takes over the object before the next assertion, which could otherwise leave the test
    // without freeing it.
    std::unique_ptr<ITestShape> owned(slot);
    ASSERT_NE(dynamic_cast<CTestCircle*>(slot), nullptr);
    EXPECT_EQ(slot->size, 7);
}

TEST_F(TypedSerializationTest, ObjectOfTheStoredClassIsReadInPlace)
{
    CTestSquare stored;
    stored.size = 3;
    CMemDataObject data;
    WriteShape(data, &stored);

    auto* existing = new CTestSquare;
    ITestShape* slot = existing;
    // Taken once both shapes exist. The same pointer with the same count means that no second
    // object was left behind.
    const int liveBefore = ITestShape::live;
    ASSERT_TRUE(ReadShape(data, slot));
    EXPECT_EQ(slot, existing);
    EXPECT_EQ(ITestShape::live, liveBefore);
    EXPECT_EQ(slot->size, 3);
    delete slot;
}

TEST_F(TypedSerializationTest, ObjectOfAnotherClassIsReplacedAndDestroyedUnlessBorrowed)
{
    CTestSquare stored;
    stored.size = 4;
    CMemDataObject data;
    WriteShape(data, &stored);

    // The test never deletes this circle: with the default ownership the reader has to, and
    // TearDown would notice if it did not.
    ITestShape* slot = new CTestCircle;
    ASSERT_TRUE(ReadShape(data, slot));
    ASSERT_NE(dynamic_cast<CTestSquare*>(slot), nullptr);
    EXPECT_EQ(slot->size, 4);
    delete slot;

    // With ownership 0 the caller keeps the replaced object.
    CTestCircle borrowed;
    slot = &borrowed;
    // The borrowed circle is on the stack, so the reader must not delete it. The new square still
    // belongs to the caller and is deleted below.
    ASSERT_TRUE(ReadShape(data, slot, 0));
    EXPECT_NE(slot, &borrowed);
    delete slot;
}

TEST_F(TypedSerializationTest, UnknownTypeEmptiesTheSlotFailsAndFreesThePreviousObject)
{
    // The second id is that of CTestSquare in lower case, so this also shows that ids are matched
    // with regard to case.
    for (const char* type : {kUnknownClass, "{a3c0d7e1-2b94-4f68-8e15-70c9b2d4f613}", ""})
    {
        SCOPED_TRACE(type);
        CMemDataObject data;
        // The content sits under the name that fits the type, so the read can fail only because
        // the class is not found.
        WriteRawTyped(data, type, Detail::TypedContentName(type).GetCString(), 1);
        ITestShape* slot = new CTestSquare;
        EXPECT_FALSE(ReadShape(data, slot));
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(TypedSerializationTest, ClassRegisteredForAnotherInterfaceIsUnknown)
{
    CMemDataObject data;
    CTestSquare square;
    WriteShape(data, &square);
    ITestOther* other = nullptr;
    // The stored class is registered, but for ITestShape: the lookup depends on the interface as
    // well as on the class id.
    TRuntimeDeSerializer<ITestOther> reader(&other);
    EXPECT_FALSE(data.ReadObject("shape", reader));
    EXPECT_EQ(other, nullptr);
}

TEST_F(TypedSerializationTest, NullObjectWritesOnlyIsNullAndReadsBackAsEmptySlot)
{
    CMemDataObject data;
    WriteShape(data, nullptr);
    CCapture capture;
    ASSERT_TRUE(data.ReadObject("shape", capture));
    EXPECT_TRUE(capture.hasIsNull);
    EXPECT_TRUE(capture.isNull);
    EXPECT_FALSE(capture.hasType);

    ITestShape* slot = new CTestSquare;
    // A stored null is a success, unlike an unknown type, though both destroy the old object and
    // empty the slot.
    EXPECT_TRUE(ReadShape(data, slot));
    EXPECT_EQ(slot, nullptr);
}

TEST_F(TypedSerializationTest, PlainContentNameIsStillRead)
{
    CMemDataObject data;
    WriteRawTyped(data, CTestSquare::ClassId, "content", 9);
    ITestShape* slot = nullptr;
    ASSERT_TRUE(ReadShape(data, slot));
    std::unique_ptr<ITestShape> owned(slot);
    EXPECT_EQ(slot->size, 9);
}

TEST_F(TypedSerializationTest, FailedContentReadDestroysTheNewObject)
{
    CMemDataObject data;
    // The class is known, but "elsewhere" is neither the encoded name nor the plain "content". An
    // object created before that is discovered must be destroyed and must not reach the slot.
    WriteRawTyped(data, CTestSquare::ClassId, "elsewhere", 9);
    ITestShape* slot = nullptr;
    EXPECT_FALSE(ReadShape(data, slot));
    EXPECT_EQ(slot, nullptr);
}

TEST_F(TypedSerializationTest, CallbackHearsOfEachCreatedObject)
{
    struct CListener
    {
        void OnCreated(ITestShape* shape) { created.push_back(shape); }
        std::vector<ITestShape*> created;
    } listener;
    Velmo::Core::TArgCommand<CListener, ITestShape*> callback(&listener, &CListener::OnCreated);

    CTestSquare stored;
    CMemDataObject data;
    WriteShape(data, &stored);
    ITestShape* slot = nullptr;
    TRuntimeDeSerializer<ITestShape> reader(&slot, &callback);
    ASSERT_TRUE(data.ReadObject("shape", reader));
    // The callback must have received the very pointer that ended up in the slot. The second read
    // then finds an object of the stored class there and has no reason to create one.
    EXPECT_EQ(listener.created, std::vector<ITestShape*>{slot});
    // Read in place: nothing created.
    ASSERT_TRUE(data.ReadObject("shape", reader));
    EXPECT_EQ(listener.created.size(), 1u);
    delete slot;
}

TEST_F(TypedSerializationTest, MissingKeysFailOnCompleteStreamsAndKeepTheObjectOnPartialOnes)
{
    CMemDataObject complete;
    ITestShape* slot = nullptr;
    TRuntimeDeSerializer<ITestShape> reader(&slot);
    EXPECT_FALSE(reader.DeSerialize(complete));
    TRuntimeDeSerializer<ITestShape> noSlot;
    // A reader built without a slot has nowhere to put an object and fails as well.
    EXPECT_FALSE(noSlot.DeSerialize(complete));

    // A partial stream with content but no "isNull" or "type": the object reads in place.
    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    CMemDataObject content;
    content.WriteInt("size", 5);
    // With no "type" in the stream, the reader can find this content only through the class id of
    // the object already in the slot.
    partial.WriteObject(Detail::TypedContentName(CTestSquare::ClassId).GetCString(), CMemDataObjectWriter(&content));
    auto* square = new CTestSquare;
    // The reader made above holds the address of slot, so assigning here is enough to give it the
    // square.
    slot = square;
    EXPECT_TRUE(reader.DeSerialize(partial));
    EXPECT_EQ(slot, square);
    EXPECT_EQ(slot->size, 5);
    delete slot;
}

TEST_F(TypedSerializationTest, TesterReportsWhatAPartialStreamHolds)
{
    CIncrementalMemDataObject partial(nullptr, true, nullptr);
    partial.WriteString("type", CTestSquare::ClassId);
    CTypeDeSerializerTester tester;
    EXPECT_TRUE(tester.DeSerialize(partial));
    EXPECT_TRUE(tester.HasRun());
    EXPECT_TRUE(tester.WasPartial());
    EXPECT_FALSE(tester.HasIsNull());
    EXPECT_TRUE(tester.HasType());

    CTypeDeSerializerTester complete;
    // The tester succeeds even on an empty object, since it reports what a stream holds and does
    // not demand keys.
    EXPECT_TRUE(complete.DeSerialize(CMemDataObject()));
    EXPECT_FALSE(complete.WasPartial());
}

TEST_F(TypedSerializationTest, NamedTypedPointerRoundTripsAndCopiesShareTheObject)
{
    // Handed to the record and never deleted here. The record and its copy share it, and it has to
    // be freed exactly once when both are gone.
    auto* square = new CTestSquare;
    square->size = 11;
    TSerializableNamedTypedPointer<ITestShape> record("gain", square);
    TSerializableNamedTypedPointer<ITestShape> copy(record);
    EXPECT_EQ(copy.GetObject(), square);

    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("record", record));

    // Starts with another name and another class, so both must be replaced and the circle freed.
    TSerializableNamedTypedPointer<ITestShape> read("old", new CTestCircle);
    ASSERT_TRUE(data.ReadObject("record", read));
    EXPECT_STREQ(read.name.GetCString(), "gain");
    ASSERT_NE(dynamic_cast<CTestSquare*>(read.GetObject()), nullptr);
    EXPECT_NE(read.GetObject(), square);
    EXPECT_EQ(read.GetObject()->size, 11);

    // A complete stream without the value leaves the record without an object.
    CMemDataObject nameOnly;
    // Only the name is present: the read returns false, and the square from the previous read is
    // released.
    nameOnly.WriteString("name", "x");
    EXPECT_FALSE(read.DeSerialize(nameOnly));
    EXPECT_EQ(read.GetObject(), nullptr);
}

} // namespace
