/*
 * Tests the wrapper that holds a function as a dynamic property value, for curves and for
 * surfaces. A wrapper takes its own copy of the function it is built from, while clones and copies
 * of a wrapper share one function. The tests follow that sharing through comparison, interface
 * lookup, creation by identifier and reading from complete and partial streams. Reading must give
 * the wrapper another function without altering the one that earlier copies still hold.
 */
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/GenericPropertyValueWrapper.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::CEmptyDynamicPropertyValue;
using DataModel::Objects::GenericPropertyValueWrapper;
using DataModel::Objects::IDynamicPropertyValue;
using CurveValue = GenericPropertyValueWrapper<Math::IFunction>;
using SurfaceValue = GenericPropertyValueWrapper<Math::IBinaryFunction>;

// The value -999 marks a wrapper without a function, since none of the constant functions in these
// tests returns it.
double ValueOf(const CurveValue& value)
{
    const Math::IFunction* function = value.GetFunction();
    return function ? function->Evaluate(0) : -999;
}

TEST(GenericPropertyValueWrapperTest, ClonesShareTheFunctionConstructedWrappersDoNot)
{
    const Math::CConstantFunction function(2);
    CurveValue a(&function);
    CurveValue b(&function);
    std::unique_ptr<IDynamicPropertyValue> clone(a.Clone());
    EXPECT_TRUE(a.IsEqual(*clone));
    EXPECT_TRUE(clone->IsEqual(a));
    // Both wrappers were built from the same function, yet they are unequal. Equality goes by the
    // shared function object, not by what it evaluates to.
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_NE(a.GetFunction(), &function);
    EXPECT_EQ(clone->GetInterface(Math::IFunction::InterfaceId), a.GetFunction());
}

// A lookup can answer with the wrapper itself, for its class identifier, or with the function it
// holds, for the function's interface. The wrapper's own base interface is not answered, nor is
// the identifier of the other wrapper class.
TEST(GenericPropertyValueWrapperTest, InterfacesByIdentifier)
{
    const Math::CConstantFunction function(1);
    CurveValue value(&function);
    const CurveValue empty;
    struct Case
    {
        const char* id;
        const void* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {CurveValue::ClassId, &value},
        {Math::IFunction::InterfaceId, value.GetFunction()},
        {IDynamicPropertyValue::InterfaceId, nullptr},
        {Math::IBinaryFunction::InterfaceId, nullptr},
        {SurfaceValue::ClassId, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(value.GetInterface(c.id), c.expected) << (c.id ? c.id : "null");
        // The const overload has to give the same answers as the non-const one.
        EXPECT_EQ(static_cast<const CurveValue&>(value).GetInterface(c.id), c.expected);
    }
    // Without a function only the function's interface is lost; the class identifier still leads
    // to the wrapper.
    EXPECT_EQ(empty.GetInterface(Math::IFunction::InterfaceId), nullptr);
    EXPECT_EQ(empty.GetInterface(CurveValue::ClassId), &empty);
}

// Curve and surface wrappers differ even when both are empty, so a missing function on both sides
// is not enough. Two empty wrappers of the same class are equal.
TEST(GenericPropertyValueWrapperTest, OtherClassesAreNeverEqual)
{
    const CurveValue curve;
    const SurfaceValue surface;
    const CEmptyDynamicPropertyValue nothing;
    EXPECT_FALSE(curve.IsEqual(surface));
    EXPECT_FALSE(surface.IsEqual(curve));
    EXPECT_FALSE(curve.IsEqual(nothing));
    EXPECT_TRUE(curve.IsEqual(CurveValue()));
}

TEST(GenericPropertyValueWrapperTest, FactoryMakesEmptyWrappersForTheExactIdentifiers)
{
    // The extra parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_TRUE((Runtime::TStaticFactory<CurveValue, IDynamicPropertyValue>::registered));
    EXPECT_TRUE((Runtime::TStaticFactory<SurfaceValue, IDynamicPropertyValue>::registered));
    // The identifiers are pinned as text because objects are created by them; a changed one would
    // no longer be found by code that uses the old text.
    EXPECT_STREQ(CurveValue::ClassId, "{60E838D9-DCCA-411A-ACB4-8467D45379C0}");
    EXPECT_STREQ(SurfaceValue::ClassId, "{07CCE9DC-E06A-43B9-B552-9D297CC5ED98}");
    for (const char* classId : {CurveValue::ClassId, SurfaceValue::ClassId})
    {
        // The cast has to name the same interface as the request, because the pointer is handed
        // over for that interface.
        std::unique_ptr<IDynamicPropertyValue> made(
            static_cast<IDynamicPropertyValue*>(Runtime::CreateObject(classId, IDynamicPropertyValue::InterfaceId)));
        ASSERT_NE(made, nullptr) << classId;
        EXPECT_STREQ(made->GetTypeId(), classId);
        EXPECT_EQ(made->GetInterface(Math::IFunction::InterfaceId), nullptr);
        // The factory serves a wrapper only under its property value interface, even though a
        // filled wrapper can hand out a function.
        EXPECT_EQ(Runtime::CreateObject(classId, Math::IFunction::InterfaceId), nullptr);
    }
}

TEST(GenericPropertyValueWrapperTest, RoundTripsFunctionsAndEmptiness)
{
    const Math::CConstantFunction curve(4);
    const Math::CConstantBinaryFunction surface(-2);
    Serialization::CMemDataObject curveData;
    Serialization::CMemDataObject surfaceData;
    Serialization::CMemDataObject emptyData;
    ASSERT_TRUE(CurveValue(&curve).Serialize(curveData));
    ASSERT_TRUE(SurfaceValue(&surface).Serialize(surfaceData));
    // An empty wrapper is written successfully too, so that emptiness can be stored and read back
    // like a function.
    ASSERT_TRUE(CurveValue().Serialize(emptyData));

    CurveValue readCurve;
    ASSERT_TRUE(readCurve.DeSerialize(curveData));
    EXPECT_EQ(ValueOf(readCurve), 4.0);
    SurfaceValue readSurface;
    ASSERT_TRUE(readSurface.DeSerialize(surfaceData));
    ASSERT_NE(readSurface.GetFunction(), nullptr);
    EXPECT_EQ(readSurface.GetFunction()->Evaluate(1, 1), -2.0);

    // Starts with a function, so that the null afterwards proves that reading removed it.
    CurveValue emptied(&curve);
    EXPECT_TRUE(emptied.DeSerialize(emptyData));
    EXPECT_EQ(emptied.GetFunction(), nullptr);
}

TEST(GenericPropertyValueWrapperTest, ReadingReplacesTheFunctionButNotInEarlierCopies)
{
    const Math::CConstantFunction before(1);
    const Math::CConstantFunction after(5);
    Serialization::CMemDataObject data;
    ASSERT_TRUE(CurveValue(&after).Serialize(data));

    CurveValue value(&before);
    // The copy shares the function with `value` until the read. It must still give 1 afterwards,
    // so reading has to install a new function instead of changing the shared one.
    const CurveValue copy(value);
    ASSERT_TRUE(value.DeSerialize(data));
    EXPECT_EQ(ValueOf(value), 5.0);
    EXPECT_EQ(ValueOf(copy), 1.0);
    EXPECT_FALSE(value.IsEqual(copy));
}

// A partial stream carries only changed keys: an untyped child updates a
// copy of the present function, and no child at all changes nothing.
TEST(GenericPropertyValueWrapperTest, PartialStreamsUpdateACopyOrKeepTheFunction)
{
    Serialization::CMemDataObject content;
    ASSERT_TRUE(content.WriteObject("content", Math::CConstantFunction(9)));
    Serialization::CMemDataObject untyped;
    // This child has only a "content" entry, without the "isNull" and "type" entries that the test
    // for unknown types writes. The class to fill must therefore come from the function already
    // present.
    ASSERT_TRUE(untyped.WriteObject("object", Serialization::CMemDataObjectWriter(&content)));
    const Serialization::CMemDataObject nothing;

    const Math::CConstantFunction present(3);
    CurveValue value(&present);
    const CurveValue copy(value);
    // The wrapper moves from 3 to 9 while the copy stays at 3, so the update was applied to a
    // separate function.
    EXPECT_TRUE(value.DeSerialize(Serialization::Testing::CPartialView(untyped)));
    EXPECT_EQ(ValueOf(value), 9.0);
    EXPECT_EQ(ValueOf(copy), 3.0);

    // The same call on a stream without any child succeeds and leaves the 9 in place. Only a
    // complete stream treats the missing child as a failure.
    EXPECT_TRUE(value.DeSerialize(Serialization::Testing::CPartialView(nothing)));
    EXPECT_EQ(ValueOf(value), 9.0);

    // A complete stream without the child holds no function.
    EXPECT_FALSE(value.DeSerialize(nothing));
    EXPECT_EQ(value.GetFunction(), nullptr);
}

TEST(GenericPropertyValueWrapperTest, UnknownStoredTypeGivesAnEmptyWrapper)
{
    Serialization::CMemDataObject typed;
    typed.WriteBool("isNull", false);
    typed.WriteString("type", "{00000000-0000-0000-0000-000000000000}");
    Serialization::CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("object", Serialization::CMemDataObjectWriter(&typed)));
    // The wrapper is filled beforehand to show that a failed read leaves it empty instead of
    // keeping the old function.
    const Math::CConstantFunction present(3);
    CurveValue value(&present);
    EXPECT_FALSE(value.DeSerialize(data));
    EXPECT_EQ(value.GetFunction(), nullptr);
}

// Copies made and dropped on two threads share one count.
TEST(GenericPropertyValueWrapperTest, CopiesOnTwoThreadsKeepTheFunctionAlive)
{
    const Math::CConstantFunction function(6);
    const CurveValue value(&function);
    // Each clone is dropped at once, so the count goes up and down 20000 times on each thread.
    // `value` holds its own share throughout; a lost update could bring the count to zero too
    // early and free the function under it.
    auto churn = [&value] {
        for (int i = 0; i < 20000; ++i)
            std::unique_ptr<IDynamicPropertyValue>(value.Clone()).reset();
    };
    std::thread other(churn);
    churn();
    // Joining first makes sure that no clone is still being made when the function is evaluated,
    // and that `value` outlives the other thread's use of it.
    other.join();
    EXPECT_EQ(ValueOf(value), 6.0);
}

} // namespace
} // namespace Velmo::Tests
