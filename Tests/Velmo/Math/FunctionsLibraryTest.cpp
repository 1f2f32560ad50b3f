/*
 * Checks a library of one- and two-argument math functions against tables of expected values,
 * calling each entry both as a plain function pointer and through the function object built from
 * it. A macro builds each row, so that the name, the pointer and the object factory come from one
 * identifier and cannot drift apart. The later tests cover range normalisation, forward and
 * inverse pairs, which functions offer a shared instance, and the mapping from scale codes to
 * curve pairs. Those scale tests compare pointers, which works because GetInstance hands back the
 * same object on repeated calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ExpectValue.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"
#include "Velmo/Math/ScaleFunctions.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace FunctionsLibraryTestLocal
{

namespace {

using namespace Velmo::Math;
namespace FL = Velmo::Math::FunctionsLibrary;
using VelmoTests::SameValue;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Initialised at run time because std::acos is not guaranteed to be a constant expression. It must
// stay above unaryCases, which reads it: namespace-scope objects in one source file are
// initialised in order of definition.
const double pi = std::acos(-1.0);

// Turns a function given as a template argument into a factory with a uniform signature, so that a
// table can hold factories for many distinct TFunction types in one column. The caller owns the
// returned object.
template <double (*F)(double)>
IFunction* MakeUnary()
{
    return new TFunction<F>();
}

template <double (*F)(double, double)>
IBinaryFunction* MakeBinary()
{
    return new TBinaryFunction<F>();
}

// One row of the unary table. The function and make members must refer to the same library
// function, since the test holds both to the single expected value.
struct SUnaryCase
{
    const char* name;
    double (*function)(double);
    IFunction* (*make)();
    double x;
    double expected;
};

// Takes the bare function name and adds FL:: itself. The stringised name becomes part of the test
// name, so f has to be a plain identifier without a qualifier.
#define UNARY(f, x, expected) SUnaryCase{#f, &FL::f, &MakeUnary<&FL::f>, x, expected}

// Edge rows fix behaviour that differs from the standard functions. Round takes halves away from
// zero (-2.5 gives -3) and yields -2147483648 for NaN, infinities and values outside the 32-bit
// range such as 3e9. Not treats NaN like zero and gives 1, while SquareRoot gives 0 for NaN and
// negative input. The midpoints pin the curve shapes: NormExp1(0.5) is (sqrt(11) - 1) / 10, about
// 0.232, and NormSymSquare(0.25) is 0.375, mirrored by 0.625 at 0.75.
const SUnaryCase unaryCases[] = {
    UNARY(Abs, -3.0, 3.0), UNARY(Abs, -0.0, 0.0), UNARY(Abs, -inf, inf), UNARY(Abs, nan, nan),
    UNARY(Ceil, 2.0, 2.0), UNARY(Ceil, 2.1, 3.0), UNARY(Ceil, -2.1, -2.0), UNARY(Ceil, -0.5, 0.0),
    UNARY(Ceil, -0.0, -0.0), UNARY(Ceil, 1e300, 1e300), UNARY(Ceil, -1e300, -1e300), UNARY(Ceil, 9.3e18, 9.3e18),
    UNARY(Ceil, 4503599627370495.5, 4503599627370496.0), UNARY(Ceil, inf, inf), UNARY(Ceil, nan, nan),
    UNARY(Floor, -2.1, -3.0), UNARY(Floor, 2.9, 2.0), UNARY(Floor, 0.5, 0.0), UNARY(Floor, -0.5, -1.0),
    UNARY(Floor, -0.0, -0.0), UNARY(Floor, -4503599627370495.5, -4503599627370496.0), UNARY(Floor, -1e300, -1e300),
    UNARY(Floor, -inf, -inf), UNARY(Floor, nan, nan),
    UNARY(Round, 0.5, 1.0), UNARY(Round, -0.5, -1.0), UNARY(Round, -0.4, 0.0), UNARY(Round, 2.5, 3.0),
    UNARY(Round, -2.5, -3.0), UNARY(Round, 2147483647.4, 2147483647.0), UNARY(Round, -2147483648.4, -2147483648.0),
    UNARY(Round, 3e9, -2147483648.0), UNARY(Round, -3e9, -2147483648.0), UNARY(Round, inf, -2147483648.0),
    UNARY(Round, nan, -2147483648.0),
    UNARY(Cos, 0.0, 1.0), UNARY(Cos, pi, -1.0), UNARY(Cosh, 0.0, 1.0), UNARY(Cosh, std::log(2.0), 1.25),
    UNARY(Sin, -0.0, -0.0), UNARY(Sin, pi / 2, 1.0), UNARY(Sinh, std::log(2.0), 0.75), UNARY(Tan, 0.0, 0.0),
    UNARY(Tan, pi / 4, 1.0), UNARY(Tanh, inf, 1.0), UNARY(Tanh, -inf, -1.0),
    UNARY(Exp, 0.0, 1.0), UNARY(Exp, 1.0, 2.718281828459045), UNARY(Exp, -inf, 0.0),
    UNARY(Log, 2.718281828459045, 1.0), UNARY(Log, 0.0, -inf), UNARY(Log, -1.0, nan),
    UNARY(FromdB, 0.0, 1.0), UNARY(FromdB, 20.0, 10.0), UNARY(FromdB, -20.0, 0.1), UNARY(FromdB, -inf, 0.0),
    UNARY(TodB, 1.0, 0.0), UNARY(TodB, 10.0, 20.0), UNARY(TodB, 0.0, -inf), UNARY(TodB, -1.0, nan),
    UNARY(Identity, 7.0, 7.0), UNARY(Identity, -0.0, -0.0), UNARY(Identity, nan, nan),
    UNARY(Negate, 0.0, -0.0), UNARY(Negate, 3.0, -3.0), UNARY(Negate, -inf, inf),
    UNARY(NormExp1, 0.0, 0.0), UNARY(NormExp1, 1.0, 1.0), UNARY(NormExp1, 0.5, (std::sqrt(11.0) - 1) * 0.1),
    UNARY(NormExp2, 0.0, 0.0), UNARY(NormExp2, 1.0, 1.0), UNARY(NormExp2, 0.5, (std::sqrt(101.0) - 1) * 0.01),
    UNARY(NormExp3, 0.0, 0.0), UNARY(NormExp3, 1.0, 1.0), UNARY(NormExp, 0.0, 0.0), UNARY(NormExp, 1.0, 1.0),
    UNARY(NormExp, 0.5, std::sqrt(2.0) - 1),
    UNARY(NormLog1, 0.0, 0.0), UNARY(NormLog1, 1.0, 1.0), UNARY(NormLog1, 0.5, std::log(6.0) / std::log(11.0)),
    UNARY(NormLog2, 0.0, 0.0), UNARY(NormLog2, 1.0, 1.0), UNARY(NormLog2, 0.5, std::log(51.0) / std::log(101.0)),
    UNARY(NormLog3, 0.0, 0.0), UNARY(NormLog3, 1.0, 1.0), UNARY(NormLog, 0.0, 0.0), UNARY(NormLog, 1.0, 1.0),
    UNARY(NormLog, 3.0, 2.0),
    UNARY(NormSymSquare, 0.0, 0.0), UNARY(NormSymSquare, 0.5, 0.5), UNARY(NormSymSquare, 0.25, 0.375),
    UNARY(NormSymSquare, 0.75, 0.625), UNARY(NormSymSquare, 1.0, 1.0),
    UNARY(NormSymSquareRoot, 0.375, 0.25), UNARY(NormSymSquareRoot, 0.625, 0.75), UNARY(NormSymSquareRoot, 0.0, 0.0),
    UNARY(NormSymSquareRoot, 1.0, 1.0),
    UNARY(Not, 0.0, 1.0), UNARY(Not, -0.0, 1.0), UNARY(Not, nan, 1.0), UNARY(Not, 0.001, 0.0), UNARY(Not, -inf, 0.0),
    UNARY(Square, -3.0, 9.0), UNARY(SquareRoot, 9.0, 3.0), UNARY(SquareRoot, -4.0, 0.0), UNARY(SquareRoot, nan, 0.0),
    UNARY(SquareRoot, inf, inf),
    UNARY(SignedSquare, -3.0, -9.0), UNARY(SignedSquare, 3.0, 9.0), UNARY(SignedSquare, nan, nan),
    UNARY(SignedSquareRoot, -4.0, -2.0), UNARY(SignedSquareRoot, 4.0, 2.0),
};

// Carries no state; it exists to tie the row type to the parameterised test and its instantiation
// below.
class UnaryLibraryTest : public ::testing::TestWithParam<SUnaryCase>
{
};

// The plain function and its function object give the table's value.
TEST_P(UnaryLibraryTest, GivesTheExpectedValue)
{
    const SUnaryCase& c = GetParam();
    EXPECT_TRUE(SameValue(c.expected, c.function(c.x))) << c.name << "(" << c.x << ")";
    // The factory allocates a new object for each row, so the test has to free it.
    const std::unique_ptr<IFunction> object(c.make());
    EXPECT_TRUE(SameValue(c.expected, object->Evaluate(c.x))) << c.name << " object at " << c.x;
}

// Appends the row index because a function fills several rows and GoogleTest requires unique names
// made of letters, digits and underscores. The first four rows become Abs_0 to Abs_3, so inserting
// a row renames the tests after it.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.name) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, UnaryLibraryTest, ::testing::ValuesIn(unaryCases), CaseName<SUnaryCase>);

// The two-argument counterpart of SUnaryCase, with the same demand that function and make agree.
struct SBinaryCase
{
    const char* name;
    double (*function)(double, double);
    IBinaryFunction* (*make)();
    double x;
    double y;
    double expected;
};

// Works like UNARY, with FL:: added here and the bare name stringised for the test name.
#define BINARY(f, x, y, expected) SBinaryCase{#f, &FL::f, &MakeBinary<&FL::f>, x, y, expected}

// NaN is handled differently by each group. And and Or count it as false, the four ordering
// comparisons give 0, yet Equality gives 1 and NotEqual 0. Max and Min return the second operand
// when a NaN makes the comparison fail, so Max(nan, 2) is 2 but Max(2, nan) is NaN. Modulo keeps
// the sign of the dividend: -7 and 3 give -1. For BitValue both arguments lose their fractions
// first; y = 3 makes the mask 6, which shares bits with 6 but none with 8.
const SBinaryCase binaryCases[] = {
    BINARY(And, 2.0, -3.0, 1.0), BINARY(And, 0.0, 5.0, 0.0), BINARY(And, -0.0, 1.0, 0.0), BINARY(And, nan, 1.0, 0.0),
    BINARY(And, inf, 1.0, 1.0),
    BINARY(Or, 0.0, 0.0, 0.0), BINARY(Or, 0.0, -1e-300, 1.0), BINARY(Or, nan, 0.0, 0.0), BINARY(Or, nan, 1.0, 1.0),
    BINARY(Average, 1.0, 2.0, 1.5), BINARY(Sum, 0.5, 0.25, 0.75), BINARY(Difference, 5.0, 3.0, 2.0),
    BINARY(Difference, inf, inf, nan), BINARY(Product, 3.0, -4.0, -12.0), BINARY(Distance, 3.0, 5.0, 2.0),
    BINARY(Division, 1.0, 4.0, 0.25), BINARY(Division, 1.0, 0.0, inf), BINARY(Division, -1.0, 0.0, -inf),
    BINARY(Division, 0.0, 0.0, nan),
    BINARY(Equality, 0.1 + 0.2, 0.3, 0.0), BINARY(Equality, 2.0, 2.0, 1.0), BINARY(Equality, -0.0, 0.0, 1.0),
    BINARY(Equality, nan, 1.0, 1.0), BINARY(Equality, 1.0, nan, 1.0),
    BINARY(NotEqual, 1.0, 2.0, 1.0), BINARY(NotEqual, 2.0, 2.0, 0.0), BINARY(NotEqual, nan, 1.0, 0.0),
    BINARY(GreaterThan, 3.0, 2.0, 1.0), BINARY(GreaterThan, 2.0, 2.0, 0.0), BINARY(GreaterThan, nan, 1.0, 0.0),
    BINARY(GreaterThanEqual, 2.0, 2.0, 1.0), BINARY(GreaterThanEqual, 1.0, 2.0, 0.0),
    BINARY(GreaterThanEqual, nan, nan, 0.0),
    BINARY(LowerThan, 2.0, 2.0, 0.0), BINARY(LowerThan, 1.0, 2.0, 1.0), BINARY(LowerThan, nan, 1.0, 0.0),
    BINARY(LowerThanEqual, 2.0, 2.0, 1.0), BINARY(LowerThanEqual, 3.0, 2.0, 0.0), BINARY(LowerThanEqual, 1.0, nan, 0.0),
    BINARY(Max, -1.0, -2.0, -1.0), BINARY(Max, nan, 2.0, 2.0), BINARY(Max, 2.0, nan, nan),
    BINARY(Min, -1.0, -2.0, -2.0), BINARY(Min, 2.0, nan, nan), BINARY(Min, nan, 2.0, 2.0),
    BINARY(Module, 3.0, 4.0, 5.0), BINARY(Module, -3.0, -4.0, 5.0),
    BINARY(Modulo, 7.0, 3.0, 1.0), BINARY(Modulo, -7.0, 3.0, -1.0), BINARY(Modulo, 7.5, 2.0, 1.5),
    BINARY(Modulo, 1.0, 0.0, nan),
    BINARY(Power, 2.0, 10.0, 1024.0), BINARY(Power, -8.0, 1.0 / 3.0, nan), BINARY(Power, 0.0, -1.0, inf),
    BINARY(X, 3.0, 4.0, 3.0), BINARY(Y, 3.0, 4.0, 4.0),
    // The mask is 2 * y, doubled with 32-bit wrap-around and widened with its sign.
    BINARY(BitValue, 6.0, 1.0, 1.0), BINARY(BitValue, 5.0, 1.0, 0.0), BINARY(BitValue, 6.9, 1.9, 1.0),
    BINARY(BitValue, 4.0, 0.0, 0.0), BINARY(BitValue, 6.0, 3.0, 1.0), BINARY(BitValue, 8.0, 3.0, 0.0),
    BINARY(BitValue, -2.0, -1.0, 1.0), BINARY(BitValue, 1.0, -0.5, 0.0),
    BINARY(BitValue, 8589934592.0, 1073741824.0, 1.0), // 2^33 against the wrapped, sign-extended 2^31
    BINARY(BitValue, 8589934592.0, 2147483648.0, 0.0), // y beyond 32 bits: the lowest integer, doubled to 0
    BINARY(BitValue, nan, 1.0, 0.0), BINARY(BitValue, 1e300, 1.0, 0.0),
};

// A separate fixture is needed because the row type is part of the fixture's type.
class BinaryLibraryTest : public ::testing::TestWithParam<SBinaryCase>
{
};

TEST_P(BinaryLibraryTest, GivesTheExpectedValue)
{
    const SBinaryCase& c = GetParam();
    EXPECT_TRUE(SameValue(c.expected, c.function(c.x, c.y))) << c.name << "(" << c.x << ", " << c.y << ")";
    const std::unique_ptr<IBinaryFunction> object(c.make());
    EXPECT_TRUE(SameValue(c.expected, object->Evaluate(c.x, c.y))) << c.name << " object";
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, BinaryLibraryTest, ::testing::ValuesIn(binaryCases), CaseName<SBinaryCase>);

TEST(FunctionsLibraryTest, NormalizeDividesOnlyByARangeThatComparesUnequal)
{
    EXPECT_TRUE(SameValue(0.5, FL::Normalize(5.0, 0.0, 10.0)));
    // Reversed bounds still work, since both differences change sign: (5 - 10) / (0 - 10) is 0.5.
    EXPECT_TRUE(SameValue(0.5, FL::Normalize(5.0, 10.0, 0.0)));
    // With equal bounds the division is skipped and the bare offset 5 - 2 = 3 comes back, not an
    // infinity.
    EXPECT_TRUE(SameValue(3.0, FL::Normalize(5.0, 2.0, 2.0)));
    // A NaN bound does not count as unequal here, so the result is the offset 5 - 0 = 5 and NaN
    // does not spread. This matches the Equality rows, where NaN gives 1.
    EXPECT_TRUE(SameValue(5.0, FL::Normalize(5.0, 0.0, nan)));
}

// The normalised pairs undo each other on [0, 1].
TEST(FunctionsLibraryTest, NormalisedPairsAreInverseOnTheUnitInterval)
{
    const struct
    {
        double (*forward)(double);
        double (*inverse)(double);
    } pairs[] = {{&FL::NormExp1, &FL::NormLog1}, {&FL::NormExp2, &FL::NormLog2}, {&FL::NormExp3, &FL::NormLog3},
                 {&FL::NormExp, &FL::NormLog},   {&FL::NormSymSquare, &FL::NormSymSquareRoot},
                 {&FL::Square, &FL::SquareRoot}};
    // The step 0.125 is exact in binary, so the loop visits nine points and reaches 1.0 itself.
    for (const auto& pair : pairs)
        for (double x = 0.0; x <= 1.0; x += 0.125)
        {
            EXPECT_NEAR(x, pair.inverse(pair.forward(x)), 1e-12);
            // The opposite order is checked too, because the table names one function of each pair
            // as forward and both must map the unit interval onto itself.
            EXPECT_NEAR(x, pair.forward(pair.inverse(x)), 1e-12);
        }
}

// The requires expression turns an unusable GetInstance call into false instead of a compile
// error, which lets the assertions below also state that a function has no shared instance.
template <double (*F)(double)>
constexpr bool HasSharedInstance = requires { TFunction<F>::GetInstance(); };
template <double (*F)(double, double)>
constexpr bool HasSharedBinaryInstance = requires { TBinaryFunction<F>::GetInstance(); };

// Evaluated while compiling, so giving a function a shared instance or taking one away stops the
// build here until these lists agree.
static_assert(HasSharedInstance<&FL::Cos> && HasSharedInstance<&FL::TodB>);
static_assert(!HasSharedInstance<&FL::FromdB> && !HasSharedInstance<&FL::SignedSquare> &&
              !HasSharedInstance<&FL::SignedSquareRoot>);
static_assert(HasSharedBinaryInstance<&FL::Average> && HasSharedBinaryInstance<&FL::BitValue>);
static_assert(!HasSharedBinaryInstance<&FL::Distance> && !HasSharedBinaryInstance<&FL::Module>);

TEST(FunctionsLibraryTest, SharedInstancesAreTheSameObjectOnEveryCall)
{
    // The unary GetInstance returns a pointer, whereas the binary one further down returns a
    // reference whose address has to be taken for the comparison.
    IFunction* const cos = TFunction<&FL::Cos>::GetInstance();
    EXPECT_EQ(cos, TFunction<&FL::Cos>::GetInstance());
    EXPECT_NE(cos, TFunction<&FL::Sin>::GetInstance());
    // Compares the text of the identifier, not its address.
    EXPECT_STREQ("{8D84EA0E-1D78-4169-96A2-A6C37A8ACD46}", cos->GetTypeId());

    IBinaryFunction& average = TBinaryFunction<&FL::Average>::GetInstance();
    EXPECT_EQ(&average, &TBinaryFunction<&FL::Average>::GetInstance());
    EXPECT_EQ(1.5, average.Evaluate(1.0, 2.0));
}

// Holds pointers to shared instances that the row does not own, so nothing here may delete them.
struct SScaleCase
{
    int code;
    IFunction* forward;
    IFunction* inverse;
};

TEST(ScaleFunctionsTest, EachCodeGivesItsSharedPair)
{
    IFunction* const identity = TFunction<&FL::Identity>::GetInstance();
    IFunction* const log3 = TFunction<&FL::NormLog3>::GetInstance();
    IFunction* const exp3 = TFunction<&FL::NormExp3>::GetInstance();
    IFunction* const log2 = TFunction<&FL::NormLog2>::GetInstance();
    IFunction* const exp2 = TFunction<&FL::NormExp2>::GetInstance();
    IFunction* const log1 = TFunction<&FL::NormLog1>::GetInstance();
    IFunction* const exp1 = TFunction<&FL::NormExp1>::GetInstance();
    IFunction* const log = TFunction<&FL::NormLog>::GetInstance();
    IFunction* const exp = TFunction<&FL::NormExp>::GetInstance();
    IFunction* const root = TFunction<&FL::SquareRoot>::GetInstance();
    IFunction* const square = TFunction<&FL::Square>::GetInstance();
    // The table is symmetric: code 12 - c holds the pair of code c swapped. Code 0 gives log3 then
    // exp3, and code 12 gives exp3 then log3. Codes 3, 6 and 9 are identity, as are -1 and 13 just
    // outside the range.
    const SScaleCase cases[] = {
        {0, log3, exp3},   {1, log2, exp2},         {2, log1, exp1},       {3, identity, identity},
        {4, root, square}, {5, log, exp},           {6, identity, identity}, {7, exp, log},
        {8, square, root}, {9, identity, identity}, {10, exp1, log1},      {11, exp2, log2},
        {12, exp3, log3},  {13, identity, identity}, {-1, identity, identity},
    };
    for (const SScaleCase& c : cases)
    {
        // Reset for each code, so that a pointer left from the previous round cannot pass as a
        // fresh result.
        IFunction* forward = nullptr;
        IFunction* inverse = nullptr;
        GetScaleFunctions(c.code, forward, inverse);
        EXPECT_EQ(c.forward, forward) << "code " << c.code;
        EXPECT_EQ(c.inverse, inverse) << "code " << c.code;
    }
}

// A position sent through the forward curve and back through the inverse comes back, and
// every curve keeps 0 and 1 in place.
TEST(ScaleFunctionsTest, ForwardAndInverseUndoEachOther)
{
    // Testing inverse after forward is enough for both orders, because code 12 - c runs the same
    // two curves the other way round.
    for (int code = 0; code <= 12; ++code)
    {
        IFunction* forward = nullptr;
        IFunction* inverse = nullptr;
        GetScaleFunctions(code, forward, inverse);
        EXPECT_NEAR(0.0, forward->Evaluate(0.0), 1e-15) << "code " << code;
        EXPECT_NEAR(1.0, forward->Evaluate(1.0), 1e-12) << "code " << code;
        // Adding 0.1 ten times gives slightly less than 1.0, so the loop still includes that last
        // point. The exact end point is covered by the check at 1.0 above.
        for (double x = 0.0; x <= 1.0; x += 0.1)
            EXPECT_NEAR(x, inverse->Evaluate(forward->Evaluate(x)), 1e-12) << "code " << code << " at " << x;
    }
}

} // namespace

} // namespace FunctionsLibraryTestLocal
