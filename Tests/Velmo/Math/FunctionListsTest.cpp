/*
 * Tests lists of functions that act as one function: a composition passes each result on to the
 * next entry, and an operation folds the entries' values at the same x with a two-argument library
 * function. An ownership flag, 1 or 0, decides whether the list destroys its entries. Counting
 * functions and a guard that reports how many are alive reveal leaks and wrong deletions as lists
 * are resized, cloned and destroyed. The later tests store lists and read them back from complete,
 * partial and corrupt data, and check that a list owns the entries it has read.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "CountingFunctions.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionsComposition.h"
#include "Velmo/Math/FunctionsOperation.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace {

using namespace Velmo::Math;
using Velmo::Serialization::CMemDataObject;
using Velmo::Serialization::CTypeSerializer;
using Velmo::Serialization::IWriteDataStream;
using Velmo::Serialization::Testing::CPartialView;
using VelmoTests::CCountingFunction;
using VelmoTests::CLiveCountGuard;
using VelmoTests::CWriteWith;
namespace FL = FunctionsLibrary;

using CSum = TFunctionsOperation<&FL::Sum>;
using CProduct = TFunctionsOperation<&FL::Product>;
using CDifference = TFunctionsOperation<&FL::Difference>;
using CDivision = TFunctionsOperation<&FL::Division>;

// A list of owned entries; null pointers leave null entries.
template <class L>
L MakeList(std::initializer_list<IFunction*> entries)
{
    // The count is set first because SetFunction refuses an index outside it. The 1 makes the list
    // the owner, so entries must come from new and belong to nobody else.
    L list(static_cast<int>(entries.size()), 1);
    int index = 0;
    for (IFunction* entry : entries)
        list.SetFunction(index++, entry);
    return list;
}

// Makes a new object for each call, since an owning list will delete it; the shared GetInstance
// object must not go into such a list.
IFunction* Square()
{
    return new TFunction<&FL::Square>();
}
// Scale 1 and offset 1, so x gives x + 1.
IFunction* PlusOne()
{
    return new CCountingFunction(1, 1);
}
IFunction* Constant(double value)
{
    return new CConstantFunction(value);
}

TEST(FunctionListsTest, ChainsAndOperationsEvaluate)
{
    CLiveCountGuard guard;
    // The list is built inside the lambda, so it is created and destroyed within one evaluation.
    struct SCase
    {
        const char* name;
        std::function<double()> evaluate;
        double expected;
    };
    // A chain passes x through a null entry, while an operation takes 0 for it. Operations group
    // from the left: 1 - 2 - 3 is -4, where grouping from the right would give 2. Entries of an
    // operation see the same x, so the last case is (3 + 1) * 9 = 36.
    const SCase cases[] = {
        {"chain square, +1 at 3", [] { return MakeList<CFunctionsComposition>({Square(), PlusOne()}).Evaluate(3); }, 10},
        {"chain +1, square at 3", [] { return MakeList<CFunctionsComposition>({PlusOne(), Square()}).Evaluate(3); }, 16},
        {"chain of nulls", [] { return MakeList<CFunctionsComposition>({nullptr, nullptr}).Evaluate(3); }, 3},
        {"empty chain", [] { return CFunctionsComposition().Evaluate(-4); }, -4},
        {"chain skipping a null", [] { return MakeList<CFunctionsComposition>({PlusOne(), nullptr, Square()}).Evaluate(1); }, 4},
        {"sum of nulls", [] { return MakeList<CSum>({nullptr, nullptr}).Evaluate(3); }, 0},
        {"empty product", [] { return CProduct().Evaluate(3); }, 0},
        {"single entry", [] { return MakeList<CDivision>({PlusOne()}).Evaluate(3); }, 4},
        {"sum 1 2 3", [] { return MakeList<CSum>({Constant(1), Constant(2), Constant(3)}).Evaluate(99); }, 6},
        {"difference 1 2 3", [] { return MakeList<CDifference>({Constant(1), Constant(2), Constant(3)}).Evaluate(0); }, -4},
        {"division 8 2 2", [] { return MakeList<CDivision>({Constant(8), Constant(2), Constant(2)}).Evaluate(0); }, 2},
        {"product with a null first entry", [] { return MakeList<CProduct>({nullptr, Constant(5)}).Evaluate(1); }, 0},
        {"product at the same x", [] { return MakeList<CProduct>({PlusOne(), Square()}).Evaluate(3); }, 36},
    };
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, c.evaluate()) << c.name;
    // Dividing by a zero entry is not caught; it gives infinity as floating-point division does.
    EXPECT_TRUE(std::isinf(MakeList<CDivision>({Constant(1), Constant(0)}).Evaluate(0)));
    EXPECT_EQ(0, guard.Made());
}

TEST(FunctionListsTest, SetCountAndSetFunctionKeepOwnershipConsistent)
{
    CLiveCountGuard guard;
    CSum list = MakeList<CSum>({new CCountingFunction(1), new CCountingFunction(2)});
    // Growing keeps the two entries and adds a null one, which counts as 0: at x = 1 the sum is 1
    // + 2 + 0 = 3.
    list.SetCount(3);
    EXPECT_EQ(3, list.GetCount());
    EXPECT_EQ(nullptr, list.GetFunction(2));
    EXPECT_EQ(2, guard.Made());
    EXPECT_EQ(3.0, list.Evaluate(1));
    // Shrinking an owning list destroys the entries cut off, so one counting function is left
    // alive.
    list.SetCount(1);
    EXPECT_EQ(1, guard.Made());
    EXPECT_EQ(1.0, list.Evaluate(1));

    IFunction* kept = const_cast<IFunction*>(list.GetFunction(0));
    // Setting an entry to itself must not destroy it first, or the list would keep a dangling
    // pointer.
    list.SetFunction(0, kept);
    EXPECT_EQ(kept, list.GetFunction(0));
    EXPECT_EQ(1, guard.Made());
    // Lives on the stack, so an owning list that accepted it would later delete an object that did
    // not come from new. With a count of 1, both -1 and 1 are out of range.
    CCountingFunction refused(7);
    list.SetFunction(-1, &refused);
    list.SetFunction(1, &refused);
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(kept, list.GetFunction(0));
    EXPECT_EQ(1.0, list.Evaluate(1));
}

TEST(FunctionListsTest, CloneOfABorrowingListOwnsClones)
{
    CLiveCountGuard guard;
    CCountingFunction a(2), b(3);
    // Ownership 0: the list uses a and b but leaves their destruction to this function.
    auto borrowing = std::make_unique<CFunctionsComposition>(2, 0);
    borrowing->SetFunction(0, &a);
    borrowing->SetFunction(1, &b);
    std::unique_ptr<IFunction> clone(borrowing->Clone());
    const auto& copy = dynamic_cast<const CFunctionsComposition&>(*clone);
    EXPECT_EQ(1, copy.GetOwnership());
    EXPECT_NE(&a, copy.GetFunction(0));
    // The two originals and their two clones.
    EXPECT_EQ(4, guard.Made());
    EXPECT_EQ(borrowing->Evaluate(5), clone->Evaluate(5));
    clone.reset();
    borrowing.reset();
    // Destroying the clone removed its own two entries, and destroying the borrowing list removed
    // none.
    EXPECT_EQ(2, guard.Made());
    EXPECT_EQ(2.0, a.scale);
}

TEST(FunctionListsTest, FactoryMadeListsAreEmptyAndBorrowing)
{
    const char* const classIds[] = {CFunctionsComposition::ClassId, CSum::ClassId, CProduct::ClassId,
                                    CDifference::ClassId, CDivision::ClassId};
    for (const char* classId : classIds)
    {
        // The cast holds because the object is requested through IFunction's interface id.
        std::unique_ptr<IFunction> made(
            static_cast<IFunction*>(Velmo::Runtime::CreateObject(classId, IFunction::InterfaceId)));
        ASSERT_NE(nullptr, made) << classId;
        EXPECT_STREQ(classId, made->GetTypeId());
        const auto& list = dynamic_cast<const TNFunctionsAggregate<IFunction>&>(*made);
        EXPECT_EQ(0, list.GetCount());
        // A borrowing list leaves functions set on it to the caller, until a read turns it into an
        // owner.
        EXPECT_EQ(0, list.GetOwnership());
    }
}

TEST(FunctionListsTest, RoundTripRebuildsOwnedEntriesInOrder)
{
    CLiveCountGuard guard;
    CCountingFunction borrowed(2, 1);
    // Must be a borrowing list: the same object sits in entries 0 and 3 and a shared instance in
    // entry 1, none of which the list may delete. Entry 2 stays null, so the gap has to survive
    // storage too.
    CFunctionsComposition chain(4, 0);
    chain.SetFunction(0, &borrowed);
    chain.SetFunction(1, TFunction<&FL::Square>::GetInstance());
    chain.SetFunction(3, &borrowed);
    CMemDataObject data;
    ASSERT_TRUE(chain.Serialize(data));

    std::unique_ptr<IFunction> made(
        static_cast<IFunction*>(Velmo::Runtime::CreateObject(CFunctionsComposition::ClassId, IFunction::InterfaceId)));
    ASSERT_TRUE(made->DeSerialize(data));
    const auto& read = dynamic_cast<const CFunctionsComposition&>(*made);
    ASSERT_EQ(4, read.GetCount());
    EXPECT_EQ(1, read.GetOwnership());
    EXPECT_STREQ(CCountingFunction::ClassId, read.GetFunction(0)->GetTypeId());
    EXPECT_STREQ(TFunction<&FL::Square>::ClassId, read.GetFunction(1)->GetTypeId());
    EXPECT_EQ(nullptr, read.GetFunction(2));
    EXPECT_NE(&borrowed, read.GetFunction(3));
    // At 1.5 the chain goes 2 * 1.5 + 1 = 4, squared 16, past the null, then 2 * 16 + 1 = 33.
    for (double x : {-2.0, 0.0, 1.5})
        EXPECT_EQ(chain.Evaluate(x), made->Evaluate(x));
    made.reset();
    EXPECT_EQ(1, guard.Made());
}

TEST(FunctionListsTest, MissingFunctionsEmptiesACompleteReadOnly)
{
    CLiveCountGuard guard;
    CMemDataObject empty;
    CSum partialList = MakeList<CSum>({new CCountingFunction(1), new CCountingFunction(2)});
    // In a partial state a missing child means no change, so the read succeeds and both entries
    // stay.
    EXPECT_TRUE(partialList.DeSerialize(CPartialView(empty)));
    EXPECT_EQ(2, partialList.GetCount());
    EXPECT_EQ(2, guard.Made());

    // The same data read as a complete state fails, and the owned entries are destroyed.
    EXPECT_FALSE(partialList.DeSerialize(empty));
    EXPECT_EQ(0, partialList.GetCount());
    EXPECT_EQ(0, guard.Made());

    CCountingFunction a;
    CSum borrowing(1, 0);
    borrowing.SetFunction(0, &a);
    // The borrowing list is emptied as well, but a survives because it was never the list's to
    // delete.
    EXPECT_FALSE(borrowing.DeSerialize(empty));
    EXPECT_EQ(0, borrowing.GetCount());
    EXPECT_EQ(1, guard.Made());
}

// A null entry read into a list that did not own its entries must not leave the borrowed
// pointer there once the list owns its entries (it would be destroyed twice).
TEST(FunctionListsTest, StoredNullEntryNeverKeepsABorrowedObject)
{
    CLiveCountGuard guard;
    CFunctionsComposition stored(2, 1);
    stored.SetFunction(1, new CCountingFunction(3));
    CMemDataObject data;
    ASSERT_TRUE(stored.Serialize(data));

    // Declared outside the block so that they outlive the lists, whose destruction must not touch
    // them.
    CCountingFunction a(5), b(7);
    {
        CFunctionsComposition borrowing(2, 0);
        borrowing.SetFunction(0, &a);
        borrowing.SetFunction(1, &b);
        EXPECT_TRUE(borrowing.DeSerialize(data));
        EXPECT_EQ(1, borrowing.GetOwnership());
        EXPECT_EQ(nullptr, borrowing.GetFunction(0));
        // The null passes 2 through, and the entry read back has scale 3, giving 6.
        EXPECT_EQ(6.0, borrowing.Evaluate(2));

        // An owning list keeps its own entry where the stored entry is null.
        CFunctionsComposition owning = MakeList<CFunctionsComposition>({new CCountingFunction(10), nullptr});
        const IFunction* own = owning.GetFunction(0);
        EXPECT_TRUE(owning.DeSerialize(data));
        EXPECT_EQ(own, owning.GetFunction(0));
        // The kept entry gives 2 * 10 = 20, and the one read into the null place makes it 60.
        EXPECT_EQ(60.0, owning.Evaluate(2));
    }
    EXPECT_EQ(5.0, a.scale);
    EXPECT_EQ(3, guard.Made()); // a, b and the stored list's entry
}

TEST(FunctionListsTest, CorruptStoredCountsFailWithoutAllocating)
{
    CLiveCountGuard guard;
    const CCountingFunction entry(2);
    // Builds a record whose stated count need not match the items in it. Count and present are
    // captured by value because the inner lambda runs after this call has returned. Each write
    // comes before "&& ok", so an earlier failure does not skip it.
    auto itemsWithCount = [&](int count, int present) {
        return CWriteWith([&entry, count, present](IWriteDataStream& s) {
            bool ok = s.WriteInt("itemCount", count);
            for (int i = 0; i < present; ++i)
                ok = s.WriteObject(("item" + std::to_string(i)).c_str(),
                                   CTypeSerializer(&static_cast<const IFunction&>(entry))) &&
                     ok;
            return ok;
        });
    };
    struct SCase
    {
        const char* name;
        int count;
        int present;
        bool refusedWhenPartial; // a partial state may hold fewer items than its count
    };
    const SCase cases[] = {
        {"negative count", -1, 1, true},
        {"count beyond the cap", INT_MAX, 2, true},
        {"count beyond the items held", 1 << 19, 2, false},
    };
    for (const SCase& c : cases)
    {
        CMemDataObject data;
        ASSERT_TRUE(data.WriteObject("functions", itemsWithCount(c.count, c.present)));
        CSum list = MakeList<CSum>({new CCountingFunction(1)});
        // The partial read goes first because it must leave the list as it was; the complete read
        // after it empties the list.
        if (c.refusedWhenPartial)
        {
            EXPECT_FALSE(list.DeSerialize(CPartialView(data))) << c.name;
            EXPECT_EQ(1.0, list.Evaluate(1)) << c.name;
        }
        EXPECT_FALSE(list.DeSerialize(data)) << c.name;
        EXPECT_EQ(0, list.GetCount()) << c.name;
        // The one left is entry itself; the list's function and anything read before the failure
        // are gone.
        EXPECT_EQ(1, guard.Made()) << c.name;
    }

    // A partial state without a count reads the entries the list has.
    CMemDataObject partial;
    ASSERT_TRUE(partial.WriteObject("functions", CWriteWith([&](IWriteDataStream& s) {
        return s.WriteObject("item0", CTypeSerializer(&static_cast<const IFunction&>(entry)));
    })));
    CSum list = MakeList<CSum>({new CCountingFunction(1), new CCountingFunction(1)});
    EXPECT_TRUE(list.DeSerialize(CPartialView(partial)));
    EXPECT_EQ(2, list.GetCount());
    // Entry 0 now has scale 2 and entry 1 keeps scale 1, so x = 1 gives 2 + 1 = 3.
    EXPECT_EQ(3.0, list.Evaluate(1));
}

} // namespace
