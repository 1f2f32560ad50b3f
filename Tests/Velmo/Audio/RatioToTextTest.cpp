/*
 * Checks two kinds of parameter conversion: slopes to and from ratio texts such as "4.00:1", and
 * values to and from positions on a curve. The ratio tests run tables through ValueToText and
 * TextToValue, then chain the two to show that a printed text reads back as its value. The mapper
 * tests build a mapper from a power function and its inverse and check both directions separately.
 * Both parts also check that a clone works without its source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"
#include "Velmo/DataModel/Objects/RatioToText.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

using Velmo::DataModel::Objects::CFunctionPositionMapper;
using Velmo::DataModel::Objects::CRatioToText;
using Velmo::DataModel::Objects::IParamPositionMapper;
using Velmo::DataModel::Objects::IParamValueToText;

namespace
{

// The converter hands back an array that the caller must release with delete[], so the text is
// copied into a string first. A pointer left null becomes "<null>", which fails the comparison
// instead of crashing.
std::string Text(const IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(value, &text);
    std::string result = text != nullptr ? text : "<null>";
    delete[] text;
    return result;
}

struct ValueToTextCase
{
    const char* format;
    double value;
    const char* expected;
};

TEST(RatioToTextTest, ValueToTextShowsSlopesAsRatios)
{
    // Slopes below 1 print their reciprocal in front (0.25 gives 1 / 0.25 = 4.00:1), and slopes
    // above 1 print themselves behind (3.0 gives 1:3.0). Exactly 1 ignores the format's decimals,
    // and zero and NaN both print as oo:1.
    const ValueToTextCase cases[] = {
        {"%.2f", 0.25, "4.00:1"},
        {"%.1f", 0.5, "2.0:1"},
        {"%.1f", 1.0, "1:1"},
        {"%.1f", 0.0, "oo:1"},
        {"%.1f", std::numeric_limits<double>::quiet_NaN(), "oo:1"},
        {"%.1f", 3.0, "1:3.0"},
        {"%.2f", 2.0, "1:2.00"},
        {"%.1f", -2.0, "1:-2.0"},
        // A format that does not print exactly one double falls back to "%.2f".
        {"%s", 0.25, "4.00:1"},
        {"%.2f%n", 2.0, "1:2.00"},
        {nullptr, 0.5, "2.00:1"},
    };
    for (const ValueToTextCase& c : cases)
        EXPECT_EQ(Text(CRatioToText(c.format, true), c.value), c.expected)
            << "format " << (c.format ? c.format : "null") << ", value " << c.value;
}

struct TextToValueCase
{
    const char* text;
    bool invert;
    bool ok;
    double expected;
};

TEST(RatioToTextTest, TextToValueReadsRatiosAndPlainNumbers)
{
    // A ratio a:b reads as b / a whatever the invert flag: "4:1" is 0.25 and "2.5:5" is 2.0. The
    // flag matters for plain numbers: "2" becomes 1 / 2 = 0.5, yet "0.5" stays 0.5 with the flag
    // on or off.
    const TextToValueCase cases[] = {
        {"oo:1", true, true, 0.0},
        {"oo", false, true, 0.0},
        {"4:1", true, true, 0.25},
        {"1:4", true, true, 4.0},
        {"4:1", false, true, 0.25},
        {"2.5:5", false, true, 2.0},
        {"2", true, true, 0.5},
        {"2", false, true, 2.0},
        {"0.5", true, true, 0.5},
        {"0.5", false, true, 0.5},
        // A zero antecedent is no ratio: the text is read as a number.
        {"0:3", true, true, 0.0},
        // An unreadable consequent: the leading number is taken.
        {"4:x", true, true, 0.25},
        {"abc", true, false, 0.0},
        {"", true, false, 0.0},
    };
    for (const TextToValueCase& c : cases)
    {
        // The starting value matches no expected result, so a write during a refused conversion is
        // detected.
        double value = -123.0;
        EXPECT_EQ(CRatioToText("%.2f", c.invert).TextToValue(c.text, &value), c.ok)
            << "text \"" << c.text << "\", invert " << c.invert;
        if (c.ok)
            EXPECT_DOUBLE_EQ(value, c.expected) << "text \"" << c.text << "\", invert " << c.invert;
        else
            EXPECT_EQ(value, -123.0) << "a refused text must not write the value: \"" << c.text << "\"";
    }
    double value = 1.0;
    EXPECT_FALSE(CRatioToText("%.2f", true).TextToValue(nullptr, &value));
}

TEST(RatioToTextTest, TextsReadBackAsTheirValueAndClonesKeepSettings)
{
    // The values are chosen so that two decimals hold their ratio exactly: 0.25 prints 4.00:1 and
    // reads back 1 / 4. A slope of 0.3 would print 3.33:1 and come back as about 0.3003.
    const CRatioToText converter("%.2f", true);
    for (const double value : {0.0, 0.25, 0.5, 1.0, 2.0, 8.0})
    {
        double read = -1.0;
        ASSERT_TRUE(converter.TextToValue(Text(converter, value).c_str(), &read)) << value;
        EXPECT_DOUBLE_EQ(read, value);
    }

    // The source is a temporary destroyed at the end of this statement, so the clone is used on
    // its own. Three decimals tell its format apart from the "%.2f" fallback.
    std::unique_ptr<IParamValueToText> clone(CRatioToText("%.3f", false).Clone());
    EXPECT_EQ(Text(*clone, 0.5), "2.000:1");
    double read = 0.0;
    ASSERT_TRUE(clone->TextToValue("4", &read));
    EXPECT_DOUBLE_EQ(read, 4.0) << "the clone keeps invert off";
}

// f(x) = x^exponent (exponent 1: identity).
class CPowerFunction : public Velmo::Math::IFunction
{
public:
    explicit CPowerFunction(double exponent) : exponent(exponent) {}
    double Evaluate(double x) const override { return std::pow(x, exponent); }
    // Returns a new object that the caller owns; the copy carries the exponent with it.
    IFunction* Clone() const override { return new CPowerFunction(*this); }
    const char* GetTypeId() const override { return "{00000000-0000-0000-0000-000000000001}"; }
    bool Serialize(Velmo::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Velmo::Serialization::IReadDataStream&) override { return true; }

private:
    double exponent;
};

// The first function turns a position into a share of the range, the second does the reverse, so
// `exponent` must not be zero. This helper keeps no pointer to either function once the mapper has
// them.
std::unique_ptr<IParamPositionMapper> MakeMapper(int type, double min, double max, double exponent)
{
    return std::make_unique<CFunctionPositionMapper>(type, min, max, new CPowerFunction(exponent),
                                                     new CPowerFunction(1.0 / exponent));
}

struct MappingCase
{
    const char* name;
    int type;
    double min;
    double max;
    // Position curve x^exponent; its inverse maps back.
    double exponent;
    double value;
    double position;
    // The value the position maps back to.
    double backValue;
};

TEST(FunctionPositionMapperTest, MapsValuesAndPositionsBothWays)
{
    // In "squared travel" the value 25 is 0.25 of the range, and its square root gives position
    // 0.5; back again, 0.5 squared times 100 is 25. For type 1, 2.6 rounds to 3 before scaling,
    // hence 0.3 and a return value of 3.0.
    const MappingCase cases[] = {
        {"identity over 20..20000", 2, 20.0, 20000.0, 1.0, 10010.0, 0.5, 10010.0},
        {"identity at the minimum", 2, 20.0, 20000.0, 1.0, 20.0, 0.0, 20.0},
        {"squared travel", 2, 0.0, 100.0, 2.0, 25.0, 0.5, 25.0},
        {"squared travel at the top", 2, 0.0, 100.0, 2.0, 100.0, 1.0, 100.0},
        {"integer values round first", 1, 0.0, 10.0, 1.0, 2.6, 0.3, 3.0},
        {"two-state values snap", 0, 0.0, 1.0, 1.0, 0.7, 1.0, 1.0},
        {"two-state below the middle", 0, 0.0, 1.0, 1.0, 0.3, 0.0, 0.0},
        // Equal bounds use scale 1: the value's offset from the minimum is the position.
        {"equal bounds", 2, 5.0, 5.0, 1.0, 5.5, 0.5, 5.0},
    };
    for (const MappingCase& c : cases)
    {
        const auto mapper = MakeMapper(c.type, c.min, c.max, c.exponent);
        // The position tolerance can be tighter because positions here stay within 0 to 1, while
        // values reach 20000, where doubles are spaced more coarsely.
        EXPECT_NEAR(mapper->ValueToPosition(c.value), c.position, 1e-12) << c.name;
        // Starts from the table's position, not from the result above, so an error in one
        // direction cannot cancel one in the other.
        EXPECT_NEAR(mapper->PositionToValue(c.position), c.backValue, 1e-9) << c.name;
    }
}

TEST(FunctionPositionMapperTest, PositionToValueRoundsForTheType)
{
    // Position 0.26 on a range of 0 to 10 is 2.6, which rounds to 3.
    const auto integer = MakeMapper(1, 0.0, 10.0, 1.0);
    EXPECT_DOUBLE_EQ(integer->PositionToValue(0.26), 3.0);
    // Type 3 snaps to the nearer end of the range here, as type 0 does in the table above.
    const auto twoState = MakeMapper(3, 0.0, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(twoState->PositionToValue(0.4), 0.0);
    EXPECT_DOUBLE_EQ(twoState->PositionToValue(0.6), 1.0);
}

TEST(FunctionPositionMapperTest, CloneOwnsCopiesOfBothFunctions)
{
    auto original = MakeMapper(2, 0.0, 100.0, 2.0);
    std::unique_ptr<IParamPositionMapper> clone(original->Clone());
    // Destroying the original before using the clone matters: a clone that shared the two
    // functions would now call deleted objects.
    original.reset();
    EXPECT_NEAR(clone->ValueToPosition(25.0), 0.5, 1e-12);
    EXPECT_NEAR(clone->PositionToValue(0.5), 25.0, 1e-9);
}

} // namespace
