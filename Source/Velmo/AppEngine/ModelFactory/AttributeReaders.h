#pragma once

// The attribute readers every model tag handler shares: a boolean is true only for "true"
// or "1" and false only for "false" or "0"; numbers are read in the C locale, "true" and
// "false" giving 1 and 0, anything else the default. The declared rules and their one reader
// (ReadAttribute) live here too, below the UI element tables that build on them.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"

namespace Velmo::AppEngine::ModelAttributes
{

inline std::string Prefixed(const char* prefix, const char* name)
{
    return std::string(prefix != nullptr ? prefix : "") + name;
}

inline bool IsTrueValue(const char* value)
{
    return value != nullptr && (std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0);
}

inline bool IsFalseValue(const char* value)
{
    return value != nullptr && (std::strcmp(value, "false") == 0 || std::strcmp(value, "0") == 0);
}

inline bool IsEmptyText(const char* value)
{
    return value == nullptr || *value == '\0';
}

// The attribute's text; "" when it is absent.
inline std::string GetText(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value != nullptr ? value : "";
}

// How an attribute's text gives its value; every element, model and UI, reads its attributes
// by these rules.
enum class ERead : std::uint8_t
{
    kOnUnlessFalse, // flag: set unless the text is exactly "false" or "0" (absent: set)
    kOnWhenTrue,    // flag: set only when the text is exactly "true" or "1"
    kEquals,        // flag: set when the text is exactly `match`
    kInt,           // the decimal number at the text's start, else `fallback`
    kDouble,        // the same as a real number in the "C" locale
    kDoubleStrict,  // the whole non-empty text as a real number, else `fallback`
    kFloat,
    kColor,         // "#rrggbb", else `fallback` read as 0xRRGGBB
    kText,          // the text itself, null when absent
    // The model tags' numbers: the whole text as a real number in the "C" locale ("true" 1,
    // "false" 0) truncated toward zero; `fallback` for any other text and outside int's range.
    kWholeNumber,
};

// One attribute as an element declares it: its name, how it is read and its default.
struct SAttributeRule
{
    const char* name;
    ERead read;
    double fallback = 0;
    const char* match = nullptr; // kEquals: the text that sets the flag
};

// A read attribute; the member of the rule's kind holds the value.
struct SAttributeValue
{
    bool present = false; // the element gives the attribute (an empty text included)
    bool flag = false;
    int integer = 0;
    double real = 0;
    float single = 0;
    Core::CColor color;
    const char* text = nullptr;
};

// The one reader: the value of `rule` in `attributes`; with a prefix, of the attribute named
// prefix + the rule's name (the axes' "x_zoom", "y_zoom" ...).
SAttributeValue ReadAttribute(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule);
SAttributeValue ReadAttribute(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule,
                              const std::string& prefix);

// `rule` with a default known only at load time (the value an object already has).
constexpr SAttributeRule WithFallback(SAttributeRule rule, double fallback)
{
    rule.fallback = fallback;
    return rule;
}

// Attributes that several model tags read, each declared once.
namespace Rules
{
// A param range's ends and default ("max", "min", "default", also under a prefix); each
// keeps the range's own value (WithFallback) when not given or not a number.
inline constexpr SAttributeRule kMax{"max", ERead::kDoubleStrict};
inline constexpr SAttributeRule kMin{"min", ERead::kDoubleStrict};
inline constexpr SAttributeRule kDefault{"default", ERead::kDoubleStrict};
// Durations and periods in milliseconds; -1 when not given.
inline constexpr SAttributeRule kDurationMs{"duration_ms", ERead::kWholeNumber, -1};
inline constexpr SAttributeRule kRefreshTimeMs{"refresh_time_ms", ERead::kWholeNumber, -1};
// The digits a value shows; -1 (the format's own) when not given.
inline constexpr SAttributeRule kSignificantDigits{"significant_digits", ERead::kWholeNumber, -1};
} // namespace Rules

// The pieces of a ";" list, untrimmed and with empty ones kept: "a;;b" has three, "" one.
inline std::vector<std::string> SplitPieces(std::string_view text)
{
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;)
    {
        const std::size_t end = text.find(';', start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

// The same for an attribute's value, with no piece for a missing or empty value.
inline std::vector<std::string> SplitList(const char* text)
{
    return IsEmptyText(text) ? std::vector<std::string>{} : SplitPieces(text);
}

} // namespace Velmo::AppEngine::ModelAttributes
