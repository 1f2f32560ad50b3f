#pragma once

#include "Velmo/DataModel/Objects/ParamValueToText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace Velmo::Tests
{

// The text a converter shows for `value`, its buffer freed.
inline std::string ShownText(const DataModel::Objects::IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(value, &text);
    const std::unique_ptr<char[]> owned(text);
    return text ? std::string(text) : std::string("<null>");
}

// Result of a parse: whether it succeeded and the value left behind, starting
// from a sentinel so that a failed parse shows it did not write.
struct ParsedText
{
    bool ok;
    double value;
};

constexpr double ParseSentinel = 42.25;

inline ParsedText ParseText(const DataModel::Objects::IParamValueToText& converter, const char* text)
{
    ParsedText result{false, ParseSentinel};
    result.ok = converter.TextToValue(text, &result.value);
    return result;
}

struct ShowCase
{
    double value;
    const char* expected;
};

struct ParseCase
{
    const char* text;
    bool ok;
    double value;
};

// Each case's shown text, and each case's parse (value left at the sentinel on failure).
inline void CheckShown(const DataModel::Objects::IParamValueToText& converter, std::initializer_list<ShowCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(ShownText(converter, c.value), c.expected) << c.value;
}

inline void CheckParsed(const DataModel::Objects::IParamValueToText& converter, std::initializer_list<ParseCase> cases)
{
    for (const auto& c : cases)
    {
        const auto parsed = ParseText(converter, c.text);
        EXPECT_EQ(parsed.ok, c.ok) << (c.text ? c.text : "<null>");
        EXPECT_DOUBLE_EQ(parsed.value, c.value) << (c.text ? c.text : "<null>");
    }
}

} // namespace Velmo::Tests
