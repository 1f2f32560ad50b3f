/*
 * Checks which number ParseResponseCurve returns for each word stored under "response_curve", and
 * that a missing, empty or unknown word gives 6.
 */
#include <gtest/gtest.h>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/ParamAttributeReaders.h"

using namespace Velmo;
using DataModel::Objects::ParseResponseCurve;

namespace
{

struct WordCase
{
    const char* text; // null: the attribute is missing
    int expected;
};

TEST(ParamAttributeReadersTest, ParseResponseCurveWords)
{
    // Matching is exact: "Exp" and " log" give 6 just as "linear" does.
    const WordCase cases[] = {
        {nullptr, 6},      {"exp", 7},         {"log", 5},   {"exp1", 10},  {"log1", 2},   {"exp2", 11},
        {"log2", 1},       {"exp3", 12},       {"log3", 0},  {"square", 8}, {"", 6},       {"square_root", 4},
        {"SQUARE_ROOT", 6}, {"Square_Root", 6}, {"Exp", 6},  {"exp4", 6},   {"linear", 6}, {" log", 6},
    };
    for (const WordCase& c : cases)
    {
        // A fresh container keeps the missing case free of an earlier word.
        Containers::CNamedAttributes attributes;
        if (c.text)
            attributes.SetValue("response_curve", c.text);
        EXPECT_EQ(ParseResponseCurve(attributes), c.expected) << (c.text ? c.text : "<missing>");
    }
}

} // namespace
