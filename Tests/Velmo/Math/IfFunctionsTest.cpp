/*
 * Tests the three conditional composites, which pick a then-part or an else-part by a condition
 * part, for constants, functions of x and functions of x and y. Each takes its three parts and a
 * final flag saying whether it owns them. Counting parts together with CLiveCountGuard show how
 * many such objects are alive, which is how the tests detect leaks, missed clones and wrongly
 * freed parts. The serialization tests write a composite into a memory object under three keys and
 * read it back, with complete and partial streams treated differently.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "CountingFunctions.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/IfFunctions.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace IfFunctionsTestLocal
{

namespace {

using namespace Velmo::Math;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::Testing::CPartialView;
using VelmoTests::CCountingBinaryFunction;
using VelmoTests::CCountingConstant;
using VelmoTests::CCountingFunction;
using VelmoTests::CLiveCountGuard;
namespace FL = FunctionsLibrary;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(IfFunctions, ConditionSelectsThePart)
{
    struct SCase
    {
        double condition;
        double expected;
    };
    // Any nonzero condition selects the then-part, even 1e-300 or a negative number, so there is
    // no tolerance or sign test. Both zeros and NaN select the else-part.
    const SCase cases[] = {{0.0, 20}, {-0.0, 20}, {-0.5, 10}, {nan, 20}, {1.0, 10}, {1e-300, 10}};
    for (const SCase& c : cases)
    {
        // The final 1 hands the new parts to the composite, which deletes them at the end of each
        // pass.
        const CConstantsIf constant(new CConstant(c.condition), new CConstant(10), new CConstant(20), 1);
        EXPECT_EQ(constant.GetValue(), c.expected) << c.condition;
        const CFunctionsIf function(new CConstantFunction(c.condition), new CConstantFunction(10),
                                    new CConstantFunction(20), 1);
        EXPECT_EQ(function.Evaluate(3), c.expected) << c.condition;
        const CBinaryFunctionsIf surface(new CConstantBinaryFunction(c.condition), new CConstantBinaryFunction(10),
                                         new CConstantBinaryFunction(20), 1);
        EXPECT_EQ(surface.Evaluate(3, 4), c.expected) << c.condition;
    }
}

TEST(IfFunctions, PartsSeeTheArguments)
{
    // if(x - 1, 2x, x + 10) at x = 1 and 3; if(x*1 + y*1, ...) over x and y
    const CFunctionsIf function(new CCountingFunction(1.0, -1.0), new CCountingFunction(2.0, 0.0),
                                new CCountingFunction(1.0, 10.0), 1);
    // At x = 1 the condition is 0, so the else-part gives 1 + 10 = 11. At x = 3 it is 2, and the
    // then-part gives 2 * 3 = 6.
    EXPECT_EQ(function.Evaluate(1), 11);
    EXPECT_EQ(function.Evaluate(3), 6);
    const CBinaryFunctionsIf surface(new CCountingBinaryFunction(1.0, 1.0), new CCountingBinaryFunction(1.0, 0.0),
                                     new CCountingBinaryFunction(0.0, 1.0), 1);
    // Here 2 + -2 is 0 and the else-part returns y, which is -2. In the next call the sum is 5 and
    // the then-part returns x, which is 2.
    EXPECT_EQ(surface.Evaluate(2, -2), -2);
    EXPECT_EQ(surface.Evaluate(2, 3), 2);
}

TEST(IfFunctions, OwnershipAndCloneIndependence)
{
    const CLiveCountGuard guard;
    {
        // A raw pointer is used so that the source can be deleted while its clone lives on. The
        // clone must then still hold three parts of its own and return 2, which fails if it shares
        // parts with the source.
        auto* source = new CConstantsIf(new CCountingConstant(1), new CCountingConstant(2), new CCountingConstant(3), 1);
        EXPECT_EQ(guard.Made(), 3);
        std::unique_ptr<IConstant> clone(source->Clone());
        EXPECT_EQ(guard.Made(), 6);
        delete source;
        EXPECT_EQ(guard.Made(), 3);
        EXPECT_EQ(clone->GetValue(), 2);
    }
    EXPECT_EQ(guard.Made(), 0);
    {
        // A stack object passed three times with flag 0: deleting it even once would be an error,
        // and the count of 1 afterwards shows that it is still alive.
        CCountingFunction borrowed(1.0, 0.0);
        { const CFunctionsIf notOwning(&borrowed, &borrowed, &borrowed, 0); }
        EXPECT_EQ(guard.Made(), 1);
    }
}

TEST(IfFunctions, FactoryMakesEachClassOnlyForItsExactPair)
{
    struct SCase
    {
        const char* classId;
        const char* interfaceId;
    };
    const SCase cases[] = {
        {CConstantsIf::ClassId, IConstant::InterfaceId},
        {CFunctionsIf::ClassId, IFunction::InterfaceId},
        {CBinaryFunctionsIf::ClassId, IBinaryFunction::InterfaceId},
    };
    for (const SCase& c : cases)
    {
        // The result is a void pointer, so it has to be cast to exactly the interface that was
        // asked for. That is why the branches below choose the cast by interface.
        void* made = Velmo::Runtime::CreateObject(c.classId, c.interfaceId);
        ASSERT_NE(made, nullptr) << c.classId;
        for (const SCase& other : cases)
        {
            // Compares addresses, not text. This works because the table rows copy their pointers
            // from the same InterfaceId constants.
            if (other.interfaceId != c.interfaceId)
            {
                EXPECT_EQ(Velmo::Runtime::CreateObject(c.classId, other.interfaceId), nullptr);
            }
        }
        if (c.interfaceId == IConstant::InterfaceId)
        {
            std::unique_ptr<IConstant> constant(static_cast<IConstant*>(made));
            EXPECT_EQ(constant->GetValue(), 0);
            EXPECT_STREQ(constant->GetTypeId(), CConstantsIf::ClassId);
        }
        else if (c.interfaceId == IFunction::InterfaceId)
        {
            std::unique_ptr<IFunction> function(static_cast<IFunction*>(made));
            EXPECT_EQ(function->Evaluate(7), 7); // identity everywhere
        }
        else
        {
            std::unique_ptr<IBinaryFunction> surface(static_cast<IBinaryFunction*>(made));
            EXPECT_EQ(surface->Evaluate(2, 4), 3); // average everywhere
        }
    }
}

// if(c, t, e) of counting constants, written with its stored form.
CMemDataObject StoredIf(double condition, double thenValue, double elseValue)
{
    // The source owns its parts and frees them on return, so callers can count live objects
    // without allowing for it.
    const CConstantsIf source(new CCountingConstant(condition), new CCountingConstant(thenValue),
                              new CCountingConstant(elseValue), 1);
    CMemDataObject stored;
    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(source.Serialize(stored));
    return stored;
}

TEST(IfFunctions, StoredFormReadsBackIntoFactoryObjects)
{
    const CLiveCountGuard guard;
    {
        const CMemDataObject stored = StoredIf(0, 5, 6);
        // The keys follow the constructor order: func1 is the condition, func2 the then-part and
        // func3 the else-part.
        EXPECT_TRUE(stored.HasValue("func1") && stored.HasValue("func2") && stored.HasValue("func3"));
        std::unique_ptr<IConstant> read(
            static_cast<IConstant*>(Velmo::Runtime::CreateObject(CConstantsIf::ClassId, IConstant::InterfaceId)));
        ASSERT_TRUE(read->DeSerialize(stored));
        // The stored condition is 0, so the else-part 6 is chosen. The three live counting objects
        // are the parts created while reading.
        EXPECT_EQ(read->GetValue(), 6);
        EXPECT_EQ(guard.Made(), 3);
        // Reading again into the owned parts reuses them.
        ASSERT_TRUE(read->DeSerialize(StoredIf(1, 7, 8)));
        EXPECT_EQ(read->GetValue(), 7);
        EXPECT_EQ(guard.Made(), 3);
    }
    EXPECT_EQ(guard.Made(), 0);
}

TEST(IfFunctions, MissingPartDependsOnThePartialFlag)
{
    const CLiveCountGuard guard;
    {
        CMemDataObject stored = StoredIf(0, 5, 6);
        stored.Remove("func3");
        CConstantsIf complete(new CCountingConstant(0), new CCountingConstant(1), new CCountingConstant(9), 1);
        // A complete stream puts a default part (0) in place of the missing else-part.
        EXPECT_FALSE(complete.DeSerialize(stored));
        EXPECT_EQ(complete.GetValue(), 0);
        EXPECT_EQ(guard.Made(), 2);

        CConstantsIf partial(new CCountingConstant(0), new CCountingConstant(1), new CCountingConstant(9), 1);
        // A partial one keeps the current else-part.
        EXPECT_TRUE(partial.DeSerialize(CPartialView(stored)));
        // The condition read is again 0, so the result is the kept 9. Its three parts and the two
        // of the other object make 5.
        EXPECT_EQ(partial.GetValue(), 9);
        EXPECT_EQ(guard.Made(), 5);
    }
    EXPECT_EQ(guard.Made(), 0);
}

TEST(IfFunctions, BorrowedPartsAreNeverModifiedNorAdopted)
{
    const CLiveCountGuard guard;
    // Declared after the guard and outside the inner blocks, so the parts outlive each composite
    // that borrows them.
    CCountingConstant condition(1), thenPart(2), elsePart(3);
    {
        // A partial read works on clones.
        CConstantsIf partial(&condition, &thenPart, &elsePart, 0);
        EXPECT_TRUE(partial.DeSerialize(CPartialView(StoredIf(0, 5, 6))));
        EXPECT_EQ(partial.GetValue(), 6);
        // The flag changes from 0 to 1, because the composite now holds clones and must free them
        // itself.
        EXPECT_EQ(partial.GetOwned(), 1);
    }
    {
        // A part stored as null keeps the borrowed part as a clone of its own.
        CMemDataObject stored = StoredIf(0, 5, 6);
        stored.WriteObject("func3", CTypeSerializer(nullptr));
        CConstantsIf complete(&condition, &thenPart, &elsePart, 0);
        // A part stored as null does not count as missing, so this complete read succeeds, unlike
        // the one where func3 was removed.
        EXPECT_TRUE(complete.DeSerialize(stored));
        EXPECT_EQ(complete.GetValue(), 3);
        EXPECT_NE(complete.GetElsePart(), &elsePart);
    }
    // The sum 1 + 2 + 3 shows that the borrowed values were not overwritten by the 0, 5 and 6 from
    // the streams. The count of 3 shows that the clones are gone.
    EXPECT_EQ(condition.GetValue() + thenPart.GetValue() + elsePart.GetValue(), 6);
    EXPECT_EQ(guard.Made(), 3);
}

TEST(IfFunctions, FunctionsOfXAndYStoreAndReadBack)
{
    // Clone turns a temporary into a heap object that the composite can own and later delete.
    const CFunctionsIf function(new CCountingFunction(1.0, -1.0), TFunction<&FL::Sin>().Clone(),
                                new CCountingFunction(3.0, 0.0), 1);
    CMemDataObject stored;
    ASSERT_TRUE(function.Serialize(stored));
    CFunctionsIf read;
    ASSERT_TRUE(read.DeSerialize(stored));
    // The points reach both branches: at 0 and 2.5 the condition is nonzero and selects the sine,
    // while at 1 it is 0 and the else-part gives 3.
    for (double x : {0.0, 1.0, 2.5})
        EXPECT_EQ(read.Evaluate(x), function.Evaluate(x)) << x;

    const CBinaryFunctionsIf surface(TBinaryFunction<&FL::LowerThan>().Clone(), TBinaryFunction<&FL::X>().Clone(),
                                     TBinaryFunction<&FL::Y>().Clone(), 1);
    // Writes into the object already used above, so the new parts must replace the earlier ones
    // under the same keys.
    ASSERT_TRUE(surface.Serialize(stored));
    CBinaryFunctionsIf readSurface;
    ASSERT_TRUE(readSurface.DeSerialize(stored));
    // The composite acts as a minimum: 1 < 2 returns x = 1, while 5 < 2 fails and returns y = 2.
    EXPECT_EQ(readSurface.Evaluate(1, 2), 1);
    EXPECT_EQ(readSurface.Evaluate(5, 2), 2);
}

} // namespace

} // namespace IfFunctionsTestLocal
