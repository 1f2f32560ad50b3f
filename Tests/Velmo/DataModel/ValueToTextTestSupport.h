#pragma once

#include "Velmo/DataModel/Objects/ParamValueToText.h"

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

} // namespace Velmo::Tests
