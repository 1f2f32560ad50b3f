/*
 * Formulas with free names are built into functions of zero, one or two variables, and the tests
 * set those names and compare results with values worked out by hand. A free name becomes a
 * parameter sorted by its use: bare, called with one argument or called with two. Setting a
 * parameter shows in what GetFunction returns, also through a pointer fetched earlier. Counts of
 * live objects around scoped blocks show that clones are shared and released. The last test sets a
 * value on one thread while another evaluates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "CountingFunctions.h"
#include "ExpectValue.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Formula.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/ParameterConstants.h"
#include "Velmo/Math/ParametrizedFunction.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace {

using namespace Velmo::Math;
using VelmoTests::CCountingBinaryFunction;
using VelmoTests::CCountingFunction;
using VelmoTests::CLiveCountGuard;
using VelmoTests::SameValue;
using NameIterator = Velmo::Containers::IConstValueIterator<const char*>;

// Takes ownership of the iterator and deletes it on return. The set drops order and duplicates, so
// tests built on it compare which names are present, not how they are listed.
std::set<std::string> Names(NameIterator* iterator)
{
    std::unique_ptr<NameIterator> owned(iterator);
    std::set<std::string> names;
    for (owned->Begin(); !owned->IsAtEnd(); owned->Next())
        names.insert(owned->GetValue());
    return names;
}

template <class T>
struct SNames
{
    std::set<std::string> values, functions, binaryFunctions;
    explicit SNames(const TIParametrizedFunction<T>& p)
        : values(Names(p.GetParameterNames())), functions(Names(p.GetFunctionParameterNames())),
          binaryFunctions(Names(p.GetBinaryFunctionParameterNames()))
    {
    }
};

using Set = std::set<std::string>;

TEST(ParametrizedFormula, NamesAreSortedIntoThreeTables)
{
    struct SCase
    {
        const char* formula;
        Set values, functions, binaryFunctions;
    };
    // Matching is case sensitive and depends on the number of arguments: pi is built in but PI is
    // a parameter, sin(x) is the library function but sin(x, 1) asks for a two-argument parameter.
    // One name may sit in two tables, as gain does when used both bare and called.
    const SCase cases[] = {
        {"1 + pi", {}, {}, {}},
        {"gain * x", {"gain"}, {}, {}},
        {"a + a * b", {"a", "b"}, {}, {}},
        {"gain * gain(x)", {"gain"}, {"gain"}, {}},
        {"sin(x, 1) + min(x) + sin(x)", {}, {"min"}, {"sin"}},
        {"PI + Sin(x)", {"PI"}, {"Sin"}, {}},
        {"if(c, g(x), h(x, 1))", {"c"}, {"g"}, {"h"}},
    };
    for (const SCase& c : cases)
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> p(CreateParametrizedFunction(c.formula, "x"));
        ASSERT_NE(p, nullptr) << c.formula;
        const SNames<IFunction> names(*p);
        EXPECT_EQ(names.values, c.values) << c.formula;
        EXPECT_EQ(names.functions, c.functions) << c.formula;
        EXPECT_EQ(names.binaryFunctions, c.binaryFunctions) << c.formula;
    }
}

TEST(ParametrizedFormula, ValueParametersSetEveryOccurrence)
{
    std::unique_ptr<TIParametrizedFunction<IConstant>> sum(CreateParametrizedConstant("a + a"));
    ASSERT_NE(sum, nullptr);
    // Unset value parameters count as 0, so this is 0 + 0; after the next call both places read 3.
    EXPECT_EQ(sum->GetFunction()->GetValue(), 0);
    EXPECT_TRUE(sum->SetParameterValue("a", 3));
    EXPECT_EQ(sum->GetFunction()->GetValue(), 6);

    std::unique_ptr<TIParametrizedFunction<IConstant>> square(CreateParametrizedConstant("a * a + b"));
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->SetParameterValue("a", 3));
    // b is still unset, hence 3 * 3 + 0.
    EXPECT_EQ(square->GetFunction()->GetValue(), 9);
    // Unknown, missing and differently cased names change nothing.
    EXPECT_FALSE(square->SetParameterValue("c", 1));
    EXPECT_FALSE(square->SetParameterValue(nullptr, 1));
    EXPECT_FALSE(square->SetParameterValue("A", 1));
    EXPECT_EQ(square->GetFunction()->GetValue(), 9);

    std::unique_ptr<TIParametrizedFunction<IFunction>> curve(CreateParametrizedFunction("gain * x + offset", "x"));
    ASSERT_NE(curve, nullptr);
    curve->SetParameterValue("gain", 2);
    curve->SetParameterValue("offset", 1);
    EXPECT_EQ(curve->GetFunction()->Evaluate(5), 11);

    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
        CreateParametrizedBinaryFunction("k * (x - y)", "x", "y"));
    ASSERT_NE(surface, nullptr);
    surface->SetParameterValue("k", -1);
    EXPECT_EQ(surface->GetFunction()->Evaluate(5, 2), -3);
}

TEST(ParametrizedFormula, UnsetParametersUseTheDefaults)
{
    // value 0, function identity, binary function average
    std::unique_ptr<TIParametrizedFunction<IFunction>> p(CreateParametrizedFunction("a + g(x) + h(x, 3)", "x"));
    ASSERT_NE(p, nullptr);
    // With x = 5, a gives 0, g returns its argument 5 and h averages 5 and 3 to 4.
    EXPECT_EQ(p->GetFunction()->Evaluate(5), 0 + 5 + 4);
}

TEST(ParametrizedFormula, FunctionParameterSharesOneCloneDeletedOnce)
{
    // Declared outside the inner block so that the last check runs after the parametrized object
    // and both arguments are destroyed.
    const CLiveCountGuard guard;
    {
        std::unique_ptr<TIParametrizedFunction<IFunction>> p(CreateParametrizedFunction("g(x) + g(2*x)", "x"));
        ASSERT_NE(p, nullptr);
        const CCountingFunction doubled(2.0, 0.0);
        ASSERT_TRUE(p->SetFunctionParameter("g", doubled));
        EXPECT_EQ(guard.Made(), 2); // the argument and one clone
        // g is called with 1 and with 2, so doubling gives 2 and 4, both through the one clone.
        EXPECT_EQ(p->GetFunction()->Evaluate(1), 2 + 4);

        const CCountingFunction shifted(1.0, 10.0);
        ASSERT_TRUE(p->SetFunctionParameter("g", shifted));
        EXPECT_EQ(guard.Made(), 3); // the old clone is gone, the new one lives
        EXPECT_EQ(p->GetFunction()->Evaluate(1), 11 + 12);

        EXPECT_FALSE(p->SetFunctionParameter("h", shifted));
        EXPECT_FALSE(p->SetFunctionParameter(nullptr, shifted));
        EXPECT_EQ(guard.Made(), 3); // nothing cloned
    }
    EXPECT_EQ(guard.Made(), 0);
}

TEST(ParametrizedFormula, BinaryFunctionParameterSharesOneClone)
{
    const CLiveCountGuard guard;
    {
        std::unique_ptr<TIParametrizedFunction<IConstant>> p(CreateParametrizedConstant("h(1, 2) * h(3, 4)"));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(SameValue(1.5 * 3.5, p->GetFunction()->GetValue()));
        ASSERT_TRUE(p->SetBinaryFunctionParameter("h", CCountingBinaryFunction(1.0, 1.0)));
        // The temporary argument is gone once the statement above ends, so the one live object is
        // the clone, shared by both calls of h.
        EXPECT_EQ(guard.Made(), 1);
        EXPECT_EQ(p->GetFunction()->GetValue(), 3 * 7);
        ASSERT_TRUE(p->SetBinaryFunctionParameter("h", TBinaryFunction<&FunctionsLibrary::Max>::GetInstance()));
        // The library function is not counted, so zero shows that the replaced counting clone was
        // deleted.
        EXPECT_EQ(guard.Made(), 0);
        EXPECT_EQ(p->GetFunction()->GetValue(), 2 * 4);
        EXPECT_FALSE(p->SetBinaryFunctionParameter("g", CCountingBinaryFunction()));
    }
    EXPECT_EQ(guard.Made(), 0);
}

TEST(ParametrizedFormula, WithoutParametersAllIteratorsAreAtTheirEnd)
{
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> p(CreateParametrizedBinaryFunction("x * y + pi", "x", "y"));
    ASSERT_NE(p, nullptr);
    for (NameIterator* raw : {p->GetParameterNames(), p->GetFunctionParameterNames(), p->GetBinaryFunctionParameterNames()})
    {
        std::unique_ptr<NameIterator> iterator(raw);
        iterator->Begin();
        EXPECT_TRUE(iterator->IsAtEnd());
    }
}

TEST(ParametrizedFormula, FailedFormulaReleasesItsRegistrations)
{
    // Each formula begins with usable parameters and goes wrong later: a text operand, a call with
    // no arguments, a number left after a complete expression, a text branch. Names are thus met
    // before the parse gives up.
    const char* const formulas[] = {"a + 'text'", "g(a) + f()", "h(a, b) 1", "if(a, b, 'c')"};
    for (const char* formula : formulas)
    {
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IConstant>>(CreateParametrizedConstant(formula)), nullptr)
            << formula;
        EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IFunction>>(CreateParametrizedFunction(formula, "x")), nullptr)
            << formula;
    }
}

// The value parameters are stored and copied as the plain constant classes.
TEST(ParameterConstants, AreStoredAsPlainConstants)
{
    // One stored constant is read by the plain class and by the one- and two-variable parameter
    // classes, so they must all keep the same stored content. The clone has to carry the current
    // value 2.5, not the initial 1.5.
    CParameterConstant constant(1.5);
    constant.SetParameter(2.5);
    EXPECT_STREQ(constant.GetTypeId(), CConstant::ClassId);
    EXPECT_EQ(std::unique_ptr<IConstant>(constant.Clone())->GetValue(), 2.5);
    Velmo::Serialization::CMemDataObject stored;
    ASSERT_TRUE(constant.Serialize(stored));
    CConstant plain;
    ASSERT_TRUE(plain.DeSerialize(stored));
    EXPECT_EQ(plain.GetValue(), 2.5);
    CParameterConstantFunction function;
    ASSERT_TRUE(function.DeSerialize(stored));
    EXPECT_EQ(function.Evaluate(9), 2.5);
    EXPECT_STREQ(function.GetTypeId(), CConstantFunction::ClassId);
    CParameterConstantBinaryFunction surface;
    ASSERT_TRUE(surface.DeSerialize(stored));
    EXPECT_EQ(surface.Evaluate(1, 2), 2.5);
}

// A control thread sets a value parameter while another thread evaluates: every evaluation
// sees one of the values written, whole (run under TSan to see the absence of a race).
TEST(ParametrizedFormula, ValueParameterSetWhileEvaluating)
{
    std::unique_ptr<TIParametrizedFunction<IFunction>> p(CreateParametrizedFunction("a * x + a", "x"));
    ASSERT_NE(p, nullptr);
    // Fetched once and used by the reader thread throughout, so setting a parameter has to act on
    // this function in place. p must live until the join.
    const IFunction* function = p->GetFunction();
    std::atomic<bool> stop = false;
    std::atomic<int> evaluations = 0;
    std::atomic<int> torn = 0;
    // Set before the reader starts: an evaluation straddling the first set would mix the
    // unset 0 with 1 or 3.
    p->SetParameterValue("a", 3.0);
    std::thread audio([&] {
        while (!stop.load())
        {
            // "a" is read twice and is 1 or 3 at each read.
            const double value = function->Evaluate(1.0);
            // At x = 1 the result is the sum of the two reads: 1 + 1 = 2, 1 + 3 or 3 + 1 = 4, 3 +
            // 3 = 6. Anything else means a read of a value that was never written.
            if (value != 2.0 && value != 4.0 && value != 6.0)
                torn.fetch_add(1);
            evaluations.fetch_add(1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Goes on past 20000 sets until the reader has managed 1000 evaluations, so the two threads
    // overlap even if the reader starts late; the deadline bounds the wait.
    for (int i = 0; i < 20000 || evaluations.load() < 1000; ++i)
    {
        p->SetParameterValue("a", (i % 2) != 0 ? 1.0 : 3.0);
        if (std::chrono::steady_clock::now() > deadline)
            break;
    }
    // No fatal assertion may sit between the start of the thread and the join: it would return
    // early, and destroying a joinable std::thread ends the program.
    stop = true;
    audio.join();
    EXPECT_GT(evaluations.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
