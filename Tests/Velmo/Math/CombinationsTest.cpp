#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "CountingFunctions.h"
#include "Velmo/Math/Combinations.h"
#include "Velmo/Math/Compositions.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Math/FunctionProxies.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RecordingStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace CombinationsTestLocal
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

IFunction* SharedIdentity()
{
    return TFunction<&FL::Identity>::GetInstance();
}
IBinaryFunction* SharedAverage()
{
    return &TBinaryFunction<&FL::Average>::GetInstance();
}
IBinaryFunction* SharedSum()
{
    return &TBinaryFunction<&FL::Sum>::GetInstance();
}

template <class I>
std::unique_ptr<I> Create(const char* classId)
{
    return std::unique_ptr<I>(static_cast<I*>(Velmo::Runtime::CreateObject(classId, Velmo::Runtime::TInterfaceId<I>::Get())));
}

std::vector<double> Sample(const IConstant& constant)
{
    return {constant.GetValue()};
}
std::vector<double> Sample(const IFunction& function)
{
    return {function.Evaluate(0.5), function.Evaluate(-2.0), function.Evaluate(3.0)};
}
std::vector<double> Sample(const IBinaryFunction& function)
{
    return {function.Evaluate(0.5, 2.0), function.Evaluate(-2.0, 3.0), function.Evaluate(3.0, -1.0)};
}

TEST(CombinationsTest, EvaluateTheirMembersInOrder)
{
    const IFunction& square = *TFunction<&FL::Square>::GetInstance();
    struct SCase
    {
        const char* name;
        std::function<double()> evaluate;
        double expected;
    };
    const SCase cases[] = {
        {"constants 2 + 3",
         [] { return CConstantsCombination(new CConstant(2), new CConstant(3), SharedSum()->Clone(), 1).GetValue(); }, 5},
        {"constants 2 - 3 (first member first)",
         [] {
             return CConstantsCombination(new CConstant(2), new CConstant(3), new TBinaryFunction<&FL::Difference>(), 1)
                 .GetValue();
         },
         -1},
        {"identity * 10 at 3",
         [] {
             CConstantFunction ten(10);
             return CFunctionsCombination(SharedIdentity(), &ten, &TBinaryFunction<&FL::Product>::GetInstance(), 0)
                 .Evaluate(3);
         },
         30},
        {"X / Y at (1, 2)",
         [] {
             return CBinaryFunctionsCombination(new TBinaryFunction<&FL::X>(), new TBinaryFunction<&FL::Y>(),
                                                new TBinaryFunction<&FL::Division>(), 1)
                 .Evaluate(1, 2);
         },
         0.5},
        {"square of the constant 3",
         [&] { return CConstantComposition(square.Clone(), new CConstant(3), 1).GetValue(); }, 9},
        {"square of the sum at (2, 3)",
         [&] { return CBinaryFunctionComposition(square.Clone(), SharedSum()->Clone(), 1).Evaluate(2, 3); }, 25},
        {"proxy of 2x+1 at 4",
         [] { return CFunctionProxy(new CCountingFunction(2, 1), 1).Evaluate(4); }, 9},
        {"binary proxy of 2x+3y at (1, 1)",
         [] { return CBinaryFunctionProxy(new CCountingBinaryFunction(2, 3), 1).Evaluate(1, 1); }, 5},
    };
    CLiveCountGuard guard;
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, c.evaluate()) << c.name;
    EXPECT_EQ(0, guard.Made());
}

TEST(CombinationsTest, FactoryMadeObjectsUseTheDefaultMembers)
{
    // At (3, 5): constants give 0, one-variable objects x, two-variable objects the average.
    EXPECT_EQ(0.0, Create<IConstant>(CConstantsCombination::ClassId)->GetValue());
    EXPECT_EQ(0.0, Create<IConstant>(CConstantComposition::ClassId)->GetValue());
    EXPECT_EQ(3.0, Create<IFunction>(CFunctionsCombination::ClassId)->Evaluate(3));
    EXPECT_EQ(3.0, Create<IFunction>(CFunctionProxy::ClassId)->Evaluate(3));
    EXPECT_EQ(4.0, Create<IBinaryFunction>(CBinaryFunctionsCombination::ClassId)->Evaluate(3, 5));
    EXPECT_EQ(4.0, Create<IBinaryFunction>(CBinaryFunctionComposition::ClassId)->Evaluate(3, 5));
    EXPECT_EQ(4.0, Create<IBinaryFunction>(CBinaryFunctionProxy::ClassId)->Evaluate(3, 5));

    // Shared defaults are referred to, private ones owned.
    auto functions = Create<IFunction>(CFunctionsCombination::ClassId);
    const auto& combination = dynamic_cast<const CFunctionsCombination&>(*functions);
    EXPECT_EQ(SharedIdentity(), combination.GetFunc1());
    EXPECT_EQ(SharedAverage(), combination.GetCombineFunction());
    EXPECT_EQ(0, combination.GetOwnership());
    auto constants = Create<IConstant>(CConstantsCombination::ClassId);
    EXPECT_EQ(1, dynamic_cast<const CConstantsCombination&>(*constants).GetOwnership());
    auto composition = Create<IConstant>(CConstantComposition::ClassId);
    EXPECT_NE(SharedIdentity(), dynamic_cast<const CConstantComposition&>(*composition).GetFunction().object);

    EXPECT_EQ(nullptr, Velmo::Runtime::CreateObject(CFunctionProxy::ClassId, IBinaryFunction::InterfaceId));
}

TEST(CombinationsTest, DestroyOnlyOwnedMembers)
{
    CLiveCountGuard guard;
    CCountingFunction first(2), second(3);
    {
        CFunctionsCombination borrowing(&first, &second, SharedSum(), 0);
        CConstantComposition owning(new CCountingFunction(), new CCountingConstant(), 1);
        EXPECT_EQ(4, guard.Made());
    }
    EXPECT_EQ(2, guard.Made());
    EXPECT_EQ(2.0, first.scale);
}

TEST(CombinationsTest, ClonesOwnPrivateCopiesOfSharedMembers)
{
    CLiveCountGuard guard;
    CCountingFunction first(2), second(3);
    CFunctionsCombination borrowing(&first, &second, SharedSum(), 0);
    std::unique_ptr<IFunction> clone(borrowing.Clone());
    const auto& copy = dynamic_cast<const CFunctionsCombination&>(*clone);
    EXPECT_EQ(1, copy.GetOwnership());
    EXPECT_NE(&first, copy.GetFunc1());
    EXPECT_NE(SharedSum(), copy.GetCombineFunction());
    EXPECT_EQ(4, guard.Made());
    EXPECT_EQ(Sample(borrowing), Sample(*clone));
    clone.reset();
    EXPECT_EQ(2, guard.Made());
    EXPECT_EQ(5.0, SharedSum()->Evaluate(2, 3));

    CFunctionProxy proxy(&first, 0);
    std::unique_ptr<IFunction> proxyClone(proxy.Clone());
    EXPECT_EQ(1, dynamic_cast<const CFunctionProxy&>(*proxyClone).GetFunction().ownership);
    EXPECT_NE(&first, dynamic_cast<const CFunctionProxy&>(*proxyClone).GetFunction().object);
}

TEST(FunctionProxyTest, SetFunctionReplacesAndDestroysOwnedTargets)
{
    CLiveCountGuard guard;
    CFunctionProxy proxy;
    EXPECT_EQ(-7.0, proxy.Evaluate(-7));

    auto* triple = new CCountingFunction(3);
    proxy.SetFunction(triple, 1);
    EXPECT_EQ(6.0, proxy.Evaluate(2));
    proxy.SetFunction(triple, 1); // the same object again stays alive
    EXPECT_EQ(1, guard.Made());
    proxy.SetFunction(new CCountingFunction(4), 1);
    EXPECT_EQ(1, guard.Made());
    EXPECT_EQ(8.0, proxy.Evaluate(2));

    // A null target falls back on the default rather than leaving the proxy unusable.
    proxy.SetFunction(nullptr, 1);
    EXPECT_EQ(0, guard.Made());
    EXPECT_EQ(SharedIdentity(), proxy.GetFunction().object);
    EXPECT_EQ(2.0, proxy.Evaluate(2));
}

TEST(FunctionProxyTest, ProxiesOfOneParameterShareTheFirstOnesTarget)
{
    CLiveCountGuard guard;
    const CCountingFunction parameter(5);
    auto first = std::make_unique<CFunctionProxy>();
    auto second = std::make_unique<CFunctionProxy>();
    first->SetFunction(parameter.Clone(), 1);
    second->SetFunction(const_cast<IFunction*>(first->GetFunction().object), 0);
    EXPECT_EQ(2, guard.Made());
    second.reset();
    EXPECT_EQ(10.0, first->Evaluate(2));
    first.reset();
    EXPECT_EQ(1, guard.Made());
}

TEST(CombinationsTest, MissingMemberOfACompleteStreamBecomesTheDefault)
{
    CLiveCountGuard guard;
    CMemDataObject data;
    ASSERT_TRUE(CFunctionsCombination(new CCountingFunction(2), new CCountingFunction(3), SharedSum()->Clone(), 1)
                    .Serialize(data));
    data.Remove("func2");

    auto target = Create<IFunction>(CFunctionsCombination::ClassId);
    EXPECT_FALSE(target->DeSerialize(data));
    const auto& combination = dynamic_cast<const CFunctionsCombination&>(*target);
    EXPECT_EQ(1, combination.GetOwnership());
    EXPECT_STREQ(TFunction<&FL::Identity>::ClassId, combination.GetFunc2()->GetTypeId());
    EXPECT_NE(SharedIdentity(), combination.GetFunc2());
    EXPECT_EQ(6.0, target->Evaluate(2)); // 2x + x
    target.reset();
    EXPECT_EQ(0, guard.Made());
}

TEST(CombinationsTest, PartialStreamWorksOnClonesOfBorrowedMembers)
{
    CLiveCountGuard guard;
    CMemDataObject data;
    ASSERT_TRUE(CFunctionsCombination(new CCountingFunction(2), new CCountingFunction(3), SharedSum()->Clone(), 1)
                    .Serialize(data));
    data.Remove("func2");

    CCountingFunction first(5), second(7);
    {
        CFunctionsCombination combination(&first, &second, SharedSum(), 0);
        EXPECT_TRUE(combination.DeSerialize(CPartialView(data)));
        EXPECT_EQ(1, combination.GetOwnership());
        EXPECT_NE(&second, combination.GetFunc2());
        EXPECT_EQ(2.0 * 1 + 7.0 * 1, combination.Evaluate(1));
    }
    EXPECT_EQ(5.0, first.scale); // read into a clone, never into the borrowed object
    EXPECT_EQ(7.0, second.scale);
    EXPECT_EQ(2, guard.Made());
}

// A stored null member must not leave a borrowed pointer behind while the combination
// takes ownership of its members.
TEST(CombinationsTest, StoredNullMemberIsReplacedByTheDefault)
{
    CLiveCountGuard guard;
    CMemDataObject data;
    ASSERT_TRUE(data.WriteObject("func1", CTypeSerializer(nullptr)));
    ASSERT_TRUE(data.WriteObject("func2", CTypeSerializer(&static_cast<const IFunction&>(CCountingFunction(3)))));
    ASSERT_TRUE(data.WriteObject("combineFunction", CTypeSerializer(SharedSum())));

    CCountingFunction first(5), second(7);
    {
        CFunctionsCombination borrowing(&first, &second, SharedSum(), 0);
        EXPECT_FALSE(borrowing.DeSerialize(data));
        EXPECT_NE(&first, borrowing.GetFunc1());
        EXPECT_STREQ(TFunction<&FL::Identity>::ClassId, borrowing.GetFunc1()->GetTypeId());
        EXPECT_EQ(1.0 + 3.0, borrowing.Evaluate(1));

        CFunctionsCombination owning(new CCountingFunction(1), new CCountingFunction(1), SharedSum()->Clone(), 1);
        EXPECT_FALSE(owning.DeSerialize(data));
        EXPECT_STREQ(TFunction<&FL::Identity>::ClassId, owning.GetFunc1()->GetTypeId());
    }
    EXPECT_EQ(2, guard.Made());
}

TEST(CompositionsTest, MissingKeysOfPartialStreams)
{
    CMemDataObject constantData;
    ASSERT_TRUE(CConstantComposition(new CCountingFunction(2), new CConstant(4), 1).Serialize(constantData));
    constantData.Remove("constFunction");
    CConstantComposition constant(new CCountingFunction(1), new CConstant(3), 1);
    EXPECT_FALSE(constant.DeSerialize(CPartialView(constantData)));
    EXPECT_EQ(6.0, constant.GetValue()); // new function 2x, constant 3 kept

    CMemDataObject binaryData;
    ASSERT_TRUE(CBinaryFunctionComposition(new CCountingFunction(2), SharedSum()->Clone(), 1).Serialize(binaryData));
    binaryData.Remove("binaryFunction");
    CBinaryFunctionComposition binary(new CCountingFunction(1), new CCountingBinaryFunction(1, 0), 1);
    EXPECT_TRUE(binary.DeSerialize(CPartialView(binaryData)));
    EXPECT_EQ(6.0, binary.Evaluate(3, 100)); // 2 * X(3, 100)

    // The same streams read completely give the defaults and fail.
    EXPECT_FALSE(constant.DeSerialize(constantData));
    EXPECT_EQ(0.0, constant.GetValue());
    EXPECT_EQ(1, constant.GetConstFunction().ownership);
    EXPECT_FALSE(binary.DeSerialize(binaryData));
    EXPECT_EQ(SharedAverage(), binary.GetBinaryFunction().object);
    EXPECT_EQ(0, binary.GetBinaryFunction().ownership);
    EXPECT_EQ(2.0 * 2.0, binary.Evaluate(1, 3));
}

TEST(FunctionProxyTest, ReadingNeverModifiesABorrowedTarget)
{
    CLiveCountGuard guard;
    CCountingFunction borrowed(2);
    CMemDataObject stored;
    ASSERT_TRUE(CFunctionProxy(new CCountingFunction(5), 1).Serialize(stored));
    // Content only, as a partial state without the class would hold it.
    CMemDataObject contentOnly;
    ASSERT_TRUE(contentOnly.WriteObject("value", VelmoTests::CWriteWith([](auto& s) {
                                            return s.WriteObject(Velmo::Serialization::Detail::TypedContentName(
                                                                     CCountingFunction::ClassId)
                                                                     .GetCString(),
                                                                 VelmoTests::CWriteWith([](auto& c) {
                                                                     return c.WriteDouble("scale", 9.0);
                                                                 }));
                                        })));
    CMemDataObject unknown;
    ASSERT_TRUE(unknown.WriteObject("value", VelmoTests::CWriteWith([](auto& s) {
                                        return s.WriteBool("isNull", false) &&
                                               s.WriteString("type", "{00000000-0000-0000-0000-000000000001}");
                                    })));
    {
        CFunctionProxy proxy(&borrowed, 0);
        EXPECT_TRUE(proxy.DeSerialize(stored));
        EXPECT_EQ(10.0, proxy.Evaluate(2));
        EXPECT_EQ(1, proxy.GetFunction().ownership);

        CFunctionProxy partial(&borrowed, 0);
        EXPECT_TRUE(partial.DeSerialize(CPartialView(contentOnly)));
        EXPECT_EQ(18.0, partial.Evaluate(2));
        EXPECT_EQ(1, partial.GetFunction().ownership);

        CFunctionProxy failing(&borrowed, 0);
        EXPECT_TRUE(failing.DeSerialize(CPartialView(unknown)));
        EXPECT_EQ(&borrowed, failing.GetFunction().object);
        EXPECT_FALSE(failing.DeSerialize(unknown));
        EXPECT_EQ(SharedIdentity(), failing.GetFunction().object);
    }
    EXPECT_EQ(2.0, borrowed.scale);
    EXPECT_EQ(1, guard.Made());
}

template <class C, class I>
void ExpectRoundTrip(const char* name, const C& original, const std::function<bool(const C&)>& ownsAll)
{
    CMemDataObject data;
    ASSERT_TRUE(original.Serialize(data)) << name;
    auto created = Create<I>(C::ClassId);
    ASSERT_NE(nullptr, created) << name;
    EXPECT_TRUE(created->DeSerialize(data)) << name;
    EXPECT_EQ(Sample(static_cast<const I&>(original)), Sample(*created)) << name;
    EXPECT_TRUE(ownsAll(dynamic_cast<const C&>(*created))) << name;
}

TEST(CombinationsTest, RoundTripThroughACompleteStreamIntoFactoryObjects)
{
    CLiveCountGuard guard;
    CCountingFunction borrowed(-1.5, 2);
    CCountingConstant borrowedConstant(3, 4);
    auto combinationOwns = [](const auto& c) { return c.GetOwnership() == 1; };
    ExpectRoundTrip<CConstantsCombination, IConstant>(
        "constants",
        CConstantsCombination(new CCountingConstant(2, 1), new CConstant(4), new TBinaryFunction<&FL::Power>(), 1),
        combinationOwns);
    ExpectRoundTrip<CFunctionsCombination, IFunction>(
        "functions", CFunctionsCombination(&borrowed, SharedIdentity(), SharedSum(), 0), combinationOwns);
    ExpectRoundTrip<CBinaryFunctionsCombination, IBinaryFunction>(
        "binary functions",
        CBinaryFunctionsCombination(new CCountingBinaryFunction(2, 3), new TBinaryFunction<&FL::Y>(),
                                    new TBinaryFunction<&FL::Min>(), 1),
        combinationOwns);
    ExpectRoundTrip<CConstantComposition, IConstant>(
        "constant composition", CConstantComposition(&borrowed, &borrowedConstant, 0),
        [](const CConstantComposition& c) {
            return c.GetFunction().ownership == 1 && c.GetConstFunction().ownership == 1;
        });
    ExpectRoundTrip<CBinaryFunctionComposition, IBinaryFunction>(
        "binary composition", CBinaryFunctionComposition(new CCountingFunction(3, 1), new CCountingBinaryFunction(1, -1), 1),
        [](const CBinaryFunctionComposition& c) {
            return c.GetFunction().ownership == 1 && c.GetBinaryFunction().ownership == 1;
        });
    ExpectRoundTrip<CFunctionProxy, IFunction>("proxy", CFunctionProxy(&borrowed, 0),
                                               [](const CFunctionProxy& c) { return c.GetFunction().ownership == 1; });
    ExpectRoundTrip<CBinaryFunctionProxy, IBinaryFunction>(
        "binary proxy", CBinaryFunctionProxy(new CCountingBinaryFunction(0.5, 2), 1),
        [](const CBinaryFunctionProxy& c) { return c.GetFunction().ownership == 1; });
    EXPECT_EQ(2, guard.Made());
}

} // namespace

} // namespace CombinationsTestLocal
