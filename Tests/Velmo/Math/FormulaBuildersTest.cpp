#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/CaseName.h"
#include "ExpectValue.h"
#include "Velmo/Math/Formula.h"
#include "Velmo/Math/FormulaBuilders.h"
#include "Velmo/Math/FormulaTree.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace FormulaBuildersTestLocal
{

namespace {

using namespace Velmo::Math;
using VelmoTests::SameValue;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.141592653589793;

struct SConstantCase
{
    const char* formula;
    double value;
};

class ConstantFormula : public ::testing::TestWithParam<SConstantCase>
{
};

TEST_P(ConstantFormula, EvaluatesInEveryBuilder)
{
    const SConstantCase& c = GetParam();
    std::unique_ptr<IConstant> constant(CreateConstantFromFormula(c.formula));
    ASSERT_NE(constant, nullptr) << c.formula;
    EXPECT_TRUE(SameValue(c.value, constant->GetValue())) << c.formula;

    // The same text is a constant function and a constant surface.
    std::unique_ptr<IFunction> function(CreateFunctionFromFormula(c.formula, "x"));
    ASSERT_NE(function, nullptr) << c.formula;
    EXPECT_TRUE(SameValue(c.value, function->Evaluate(17.0))) << c.formula;
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
        CreateParametrizedBinaryFunction(c.formula, "x", "y"));
    ASSERT_NE(surface, nullptr) << c.formula;
    EXPECT_TRUE(SameValue(c.value, surface->GetFunction()->Evaluate(3.0, -4.0))) << c.formula;
}

const SConstantCase constantCases[] = {
    // precedence and associativity
    {"2+3*4", 14},
    {"(2+3)*4", 20},
    {"-2^2", 4},
    {"2^-1", 0.5},
    {"-(-2)", 2},
    {"2^3^2", 64},
    {"8/4/2", 1},
    {"10-4-3", 3},
    {"7 % 3", 1},
    {"-7 % 3", -1},
    {"2*3^2", 18},
    {"1 + 2 < 4", 1},
    {"1 < 2 == 1", 1},
    {"3 > 2 > 1", 0},
    {"1 == 1 and 0 or 1", 1},
    {"0 or 1 and 0", 0},
    {"not 0", 1},
    {"!2", 0},
    {"not 1 and 1", 0},
    {"1 = 1", 1},
    {"1 <> 1", 0},
    {"1 != 2", 1},
    {"2 <= 2", 1},
    {"2 >= 3", 0},
    {"1 && 2", 1},
    {"0 || 0", 0},
    // literals
    {"true + true", 2},
    {"false", 0},
    {".5", 0.5},
    {"007", 7},
    {"12.25", 12.25},
    {"pi", pi},
    {"2*pi", 2 * pi},
    // library calls
    {"min(1, 2)", 1},
    {"max(1, 2)", 2},
    {"bitvalue(6, 1)", 1},
    {"sqrt(16)", 4},
    {"sqrt(-1)", 0},
    {"abs(-3)", 3},
    {"floor(-1.5)", -2},
    {"ceil(1.25)", 2},
    {"round(2.5)", 3},
    {"exp(0) + log(1)", 1},
    {"cos(0) + sin(0) + tan(0)", 1},
    {"cosh(0) + sinh(0) + tanh(0)", 1},
    {"if(1, 2, 3)", 2},
    {"if(0, 2, 3)", 3},
    {"if(0/0, 2, 3)", 3},
    {"1/0", std::numeric_limits<double>::infinity()},
    {"0/0", nan},
    // lexical errors are skipped
    {"1 + 2 ~", 3},
};
INSTANTIATE_TEST_SUITE_P(Formula, ConstantFormula, ::testing::ValuesIn(constantCases), Velmo::Tests::CaseName());

struct SFunctionCase
{
    const char* formula;
    const char* variable;
    double x;
    double value;
};

class FunctionFormula : public ::testing::TestWithParam<SFunctionCase>
{
};

TEST_P(FunctionFormula, EvaluatesAtX)
{
    const SFunctionCase& c = GetParam();
    std::unique_ptr<IFunction> function(CreateFunctionFromFormula(c.formula, c.variable));
    ASSERT_NE(function, nullptr) << c.formula;
    EXPECT_TRUE(SameValue(c.value, function->Evaluate(c.x))) << c.formula << " at " << c.x;
    // A copy evaluates alike.
    std::unique_ptr<IFunction> copy(function->Clone());
    EXPECT_TRUE(SameValue(c.value, copy->Evaluate(c.x))) << c.formula;
}

const SFunctionCase functionCases[] = {
    {"x*2", "x", 3, 6},
    {"t*2", "t", 3, 6},
    {"sin(x)", "x", 0.5, std::sin(0.5)},
    {"2*sin(x) + 1", "x", 1, 2 * std::sin(1.0) + 1},
    {"sqrt(abs(x))", "x", -9, 3},
    {"-x^2", "x", 3, 9},
    {"x - x - x", "x", 5, -5},
    {"if(x > 0, 1, -1)", "x", 2, 1},
    {"if(x > 0, 1, -1)", "x", -2, -1},
    {"if(x > 0, 1, -1)", "x", 0, -1},
    {"min(x, 1)", "x", 5, 1},
    {"pi*x", "x", 2, 2 * pi},
    {"x.y[2] + 1", "x.y[2]", 1, 2},
    {"$a * 2", "$a", 4, 8},
};
INSTANTIATE_TEST_SUITE_P(Formula, FunctionFormula, ::testing::ValuesIn(functionCases), Velmo::Tests::CaseName());

TEST(BinaryFunctionFormula, EvaluatesAtXAndY)
{
    struct SCase
    {
        const char* formula;
        const char* xName;
        const char* yName;
        double value; // at x = 3, y = 4
    };
    const SCase cases[] = {
        {"x", "x", "y", 3},
        {"y", "x", "y", 4},
        {"sqrt(x^2 + y^2)", "x", "y", 5},
        {"a - b", "a", "b", -1},
        {"-y", "x", "y", -4},
        {"if(x < y, x, y)", "x", "y", 3},
        {"max(x, y) * 2", "x", "y", 8},
        // when both names are equal, the x variable wins
        {"v", "v", "v", 3},
    };
    for (const SCase& c : cases)
    {
        std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
            CreateParametrizedBinaryFunction(c.formula, c.xName, c.yName));
        ASSERT_NE(surface, nullptr) << c.formula;
        EXPECT_TRUE(SameValue(c.value, surface->GetFunction()->Evaluate(3, 4))) << c.formula;
    }
}

// Invalid in every plain builder: no object.
class InvalidFormula : public ::testing::TestWithParam<const char*>
{
};

TEST_P(InvalidFormula, GivesNoObject)
{
    const char* formula = GetParam();
    EXPECT_EQ(std::unique_ptr<IConstant>(CreateConstantFromFormula(formula)), nullptr) << formula;
    EXPECT_EQ(std::unique_ptr<IFunction>(CreateFunctionFromFormula(formula, "x")), nullptr) << formula;
}

const char* const invalidFormulas[] = {
    "",        "   ",          "()",           "1 2",     "--2",        "f(1,)",        "'abc'",
    "#1999-01-01#", "'abc' + 1", "f()",       "pi()",      "PI",         "Sin(x)",       "min(1)",
    "sin(x, 1)", "if(1, 2)",   "if(1, 2, 3, 4)", "g(1)",  "h(1, 2)",    "x * unknown",  "sin('a')",
};
INSTANTIATE_TEST_SUITE_P(Formula, InvalidFormula, ::testing::ValuesIn(invalidFormulas), Velmo::Tests::CaseName());

TEST(FormulaEntries, MissingTextGivesNoObject)
{
    EXPECT_EQ(CreateConstantFromFormula(nullptr), nullptr);
    EXPECT_EQ(CreateFunctionFromFormula(nullptr, "x"), nullptr);
    EXPECT_EQ(CreateParametrizedConstant(nullptr), nullptr);
    EXPECT_EQ(CreateParametrizedFunction(nullptr, "x"), nullptr);
    EXPECT_EQ(CreateParametrizedBinaryFunction(nullptr, "x", "y"), nullptr);
    EXPECT_EQ(CreateParametrizedConstant(""), nullptr);
}

TEST(FormulaEntries, VariableNamesDecideWhatIsValid)
{
    EXPECT_EQ(std::unique_ptr<IConstant>(CreateConstantFromFormula("x*2")), nullptr);
    EXPECT_NE(std::unique_ptr<IFunction>(CreateFunctionFromFormula("x*2", "x")), nullptr);
    EXPECT_EQ(std::unique_ptr<IFunction>(CreateFunctionFromFormula("x*2", "t")), nullptr);
    EXPECT_NE(std::unique_ptr<IFunction>(CreateFunctionFromFormula("t*2", "t")), nullptr);
    // A missing name is the empty name, which no identifier equals.
    EXPECT_EQ(std::unique_ptr<IFunction>(CreateFunctionFromFormula("x", nullptr)), nullptr);
    std::unique_ptr<TIParametrizedFunction<IBinaryFunction>> surface(
        CreateParametrizedBinaryFunction("x + y", nullptr, "y"));
    ASSERT_NE(surface, nullptr);
    // "x" became a value parameter.
    EXPECT_TRUE(surface->SetParameterValue("x", 10));
    EXPECT_EQ(surface->GetFunction()->Evaluate(1, 2), 12);
}

// Texts that do not parse as formulas of the language, or are deeper than the builders
// walk, give no object and leave nothing behind.
TEST(FormulaEntries, HostileTextsGiveNoObject)
{
    const int depth = TLocalFormulaBuilder<IConstant>::MaxTreeDepth;
    std::string chain = "1";
    for (int i = 1; i < depth; ++i)
        chain += "+1";
    std::unique_ptr<IConstant> deepest(CreateConstantFromFormula(chain.c_str()));
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->GetValue(), depth);
    EXPECT_EQ(std::unique_ptr<IConstant>(CreateConstantFromFormula((chain + "+1").c_str())), nullptr);
    EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IConstant>>(CreateParametrizedConstant((chain + "+a").c_str())),
              nullptr);

    std::string nested;
    for (int i = 0; i < 1000; ++i)
        nested += "sin(";
    nested += "x" + std::string(1000, ')');
    EXPECT_EQ(std::unique_ptr<IFunction>(CreateFunctionFromFormula(nested.c_str(), "x")), nullptr);

    // Library calls nested around an invalid argument fail once per level, not twice.
    std::string calls;
    for (int i = 0; i < 45; ++i)
        calls += "sin(";
    calls += "'a'" + std::string(45, ')');
    EXPECT_EQ(std::unique_ptr<TIParametrizedFunction<IFunction>>(CreateParametrizedFunction(calls.c_str(), "x")),
              nullptr);

    std::string junk;
    for (int i = 255; i > 0; --i)
        junk += static_cast<char>(i);
    EXPECT_EQ(std::unique_ptr<IConstant>(CreateConstantFromFormula(junk.c_str())), nullptr);
}

TEST(FormulaEntries, FailuresCarryTheFirstDiagnostic)
{
    CConstantFormulaBuilder builder;
    EXPECT_EQ(builder.Build("1 +"), nullptr);
    EXPECT_EQ(builder.GetFirstMessage().rfind("syntax error", 0), 0u) << builder.GetFirstMessage();
    EXPECT_EQ(builder.Build("x"), nullptr);
    EXPECT_FALSE(builder.GetFirstMessage().empty());
    std::unique_ptr<IConstant> ok(builder.Build("1"));
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(builder.GetFirstMessage(), "");
}

// Builders keep no state between calls and the parser runtime none at all, so threads
// build at the same time (run under TSan to see the absence of a race).
TEST(FormulaEntries, BuildOnSeveralThreadsAtOnce)
{
    std::vector<int> failures(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i)
            {
                const std::string formula = std::to_string(t) + " + x * " + std::to_string(i) + " + g(1) ~";
                std::unique_ptr<TIParametrizedFunction<IFunction>> p(CreateParametrizedFunction(formula.c_str(), "x"));
                if (!p || p->GetFunction()->Evaluate(2.0) != t + 2.0 * i + 1.0)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(3, 0));
}

// Built objects are ordinary registered function objects: their stored form reads back
// through the registry into an object that evaluates alike.
TEST(FormulaEntries, BuiltTreesStoreAndReadBack)
{
    std::unique_ptr<IFunction> function(CreateFunctionFromFormula("if(x > 1, -sin(x) * 2, min(x, 0.5) ^ 2)", "x"));
    ASSERT_NE(function, nullptr);
    Velmo::Serialization::CMemDataObject stored;
    ASSERT_TRUE(stored.WriteObject("f", Velmo::Serialization::CTypeSerializer(function.get())));
    IFunction* read = nullptr;
    Velmo::Serialization::TRuntimeDeSerializer<IFunction> reader(&read);
    ASSERT_TRUE(stored.ReadObject("f", reader));
    std::unique_ptr<IFunction> owned(read);
    ASSERT_NE(owned, nullptr);
    for (double x : {-1.0, 0.25, 0.75, 2.0, 3.0})
        EXPECT_TRUE(SameValue(function->Evaluate(x), owned->Evaluate(x))) << x;
}

} // namespace

} // namespace FormulaBuildersTestLocal
