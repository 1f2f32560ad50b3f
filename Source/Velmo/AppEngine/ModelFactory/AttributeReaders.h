#pragma once

// The attribute readers every model tag handler shares: a boolean is true only for "true"
// or "1" and false only for "false" or "0"; numbers are read in the C locale, "true" and
// "false" giving 1 and 0, anything else the default.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/CLocale.h"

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

inline double GetDouble(const Containers::IConstNamedAttributes& attributes, const std::string& name, double fallback)
{
    const char* value = attributes.GetValue(name.c_str());
    if (value == nullptr)
        return fallback;
    if (std::strcmp(value, "true") == 0)
        return 1;
    if (std::strcmp(value, "false") == 0)
        return 0;
    char* end = nullptr;
    const double parsed = strtod_l(value, &end, CoreUtilities::GetCLocale());
    return end != value && *end == '\0' ? parsed : fallback;
}

inline int GetInt(const Containers::IConstNamedAttributes& attributes, const std::string& name, int fallback)
{
    const double value = GetDouble(attributes, name, fallback);
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return fallback;
    return static_cast<int>(value);
}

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
