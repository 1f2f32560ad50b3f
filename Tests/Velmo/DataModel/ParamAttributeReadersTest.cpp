#include <gtest/gtest.h>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/ParamAttributeReaders.h"

using namespace Velmo;
using DataModel::Objects::ParseResponseCurve;
using DataModel::Objects::ReadParamType;

namespace
{

struct WordCase
{
    const char* text; // null: the attribute is missing
    int expected;
};

TEST(ParamAttributeReadersTest, ReadParamTypeWords)
{
    const WordCase cases[] = {
        {nullptr, 7},   {"boolean", 0}, {"integer", 1}, {"enumeration", 1},
        {"Boolean", 7}, {"float", 7},   {"", 7},        {"integer ", 7},
    };
    for (const WordCase& c : cases)
    {
        Containers::CNamedAttributes attributes;
        if (c.text)
            attributes.SetValue("type", c.text);
        EXPECT_EQ(ReadParamType(attributes, "type", 7), c.expected) << (c.text ? c.text : "<missing>");
    }
}

TEST(ParamAttributeReadersTest, ReadParamTypeReadsTheNamedAttribute)
{
    Containers::CNamedAttributes attributes;
    attributes.SetValue("type", "boolean");
    attributes.SetValue("kind", "integer");
    EXPECT_EQ(ReadParamType(attributes, "kind", 2), 1);
    EXPECT_EQ(ReadParamType(attributes, "other", 2), 2);
}

TEST(ParamAttributeReadersTest, ParseResponseCurveWords)
{
    const WordCase cases[] = {
        {nullptr, 6},      {"exp", 7},         {"log", 5},   {"exp1", 10},  {"log1", 2},   {"exp2", 11},
        {"log2", 1},       {"exp3", 12},       {"log3", 0},  {"square", 8}, {"", 6},       {"square_root", 4},
        {"SQUARE_ROOT", 6}, {"Square_Root", 6}, {"Exp", 6},  {"exp4", 6},   {"linear", 6}, {" log", 6},
    };
    for (const WordCase& c : cases)
    {
        Containers::CNamedAttributes attributes;
        if (c.text)
            attributes.SetValue("response_curve", c.text);
        EXPECT_EQ(ParseResponseCurve(attributes), c.expected) << (c.text ? c.text : "<missing>");
    }
}

} // namespace
