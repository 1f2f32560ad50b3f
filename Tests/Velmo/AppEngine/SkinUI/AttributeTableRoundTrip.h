#pragma once

// A round trip over an element table (UIAttributeTables::TAttribute rows): each row's attribute
// is read from an XML element through the skin parser into a fresh target, which a probe then
// describes by attribute name ("where the row says" its value goes). For every row:
// - the row's default given as text leaves the target as the attribute's absence does;
// - a value other than the default changes the probe at the row's own name, and nowhere else.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

namespace Velmo::Tests
{

using AttributeProbe = std::map<std::string, std::string>;

namespace RoundTripDetail
{

inline std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline std::string ColorText(unsigned packed)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", packed & 0xFFFFFF);
    return text;
}

// The text that reads as the rule's default; empty when no text does (a text rule: absent is null).
inline std::string DefaultText(const AppEngine::UIAttributeTables::SAttributeRule& rule, bool& exists)
{
    using AppEngine::UIAttributeTables::ERead;
    exists = true;
    switch (rule.read)
    {
    case ERead::kOnUnlessFalse:
        return "true";
    case ERead::kOnWhenTrue:
        return "false";
    case ERead::kEquals:
        return std::string(rule.match) + "-not";
    case ERead::kInt:
    case ERead::kWholeNumber:
        return std::to_string(static_cast<int>(rule.fallback));
    case ERead::kDouble:
    case ERead::kDoubleStrict:
    case ERead::kFloat:
        return Number(rule.fallback);
    case ERead::kColor:
        return ColorText(static_cast<unsigned>(rule.fallback));
    case ERead::kKeyword:
        return "not-a-keyword";
    case ERead::kText:
        break;
    }
    exists = false;
    return std::string();
}

// A text that reads as something other than the default.
inline std::string OtherText(const AppEngine::UIAttributeTables::SAttributeRule& rule)
{
    using AppEngine::UIAttributeTables::ERead;
    switch (rule.read)
    {
    case ERead::kOnUnlessFalse:
        return "false";
    case ERead::kOnWhenTrue:
        return "true";
    case ERead::kEquals:
        return rule.match;
    case ERead::kInt:
    case ERead::kWholeNumber:
        return std::to_string(static_cast<int>(rule.fallback) + 7);
    case ERead::kDouble:
    case ERead::kDoubleStrict:
    case ERead::kFloat:
        return Number(rule.fallback + 0.5);
    case ERead::kColor:
        return ColorText(static_cast<unsigned>(rule.fallback) ^ 0x123456);
    case ERead::kText:
        return "round-trip";
    case ERead::kKeyword:
        for (const auto& keyword : rule.keywords)
            if (keyword.value != static_cast<int>(rule.fallback))
                return keyword.text;
        return std::string();
    }
    return std::string();
}

// The probe of a target made from the element <E name="text"/> (no attribute for an empty name).
template <class Target, std::size_t N>
AttributeProbe ReadFromXml(const AppEngine::UIAttributeTables::TAttribute<Target> (&table)[N],
                           const std::function<Target()>& make,
                           const std::function<AttributeProbe(const Target&)>& probe, const std::string& name,
                           const std::string& text)
{
    AppEngine::CSkinParser parser(nullptr);
    AttributeProbe result;
    struct SHandler
    {
        const AppEngine::UIAttributeTables::TAttribute<Target> (&table)[N];
        const std::function<Target()>& make;
        const std::function<AttributeProbe(const Target&)>& probe;
        AttributeProbe& result;
        bool Start(const Containers::IConstNamedAttributes& attributes)
        {
            Target target = make();
            AppEngine::UIAttributeTables::ApplyAttributes(table, attributes, target);
            result = probe(target);
            return true;
        }
    } handler{table, make, probe, result};
    parser.RegisterStartElementHandler("E", &handler, &SHandler::Start);
    const std::string xml = name.empty() ? "<E/>" : "<E " + name + "=\"" + text + "\"/>";
    EXPECT_TRUE(parser.ParseString(xml.c_str())) << xml;
    return result;
}

} // namespace RoundTripDetail

// Runs the round trip over every row of `table`; `make` gives a fresh target, `probe` what the
// target holds under each row's attribute name.
template <class Target, std::size_t N>
void ExpectTableRoundTrip(const AppEngine::UIAttributeTables::TAttribute<Target> (&table)[N],
                          std::function<Target()> make, std::function<AttributeProbe(const Target&)> probe)
{
    using namespace RoundTripDetail;
    const AttributeProbe absent = ReadFromXml(table, make, probe, "", "");
    for (const auto& row : table)
    {
        const std::string name = row.rule.name;
        SCOPED_TRACE(name);
        ASSERT_EQ(absent.count(name), 1u) << "the probe does not show where the row's value goes";
        bool hasDefault = false;
        const std::string defaultText = DefaultText(row.rule, hasDefault);
        if (hasDefault)
        {
            EXPECT_EQ(ReadFromXml(table, make, probe, name, defaultText), absent) << defaultText;
        }
        const std::string other = OtherText(row.rule);
        AttributeProbe set = ReadFromXml(table, make, probe, name, other);
        EXPECT_NE(set[name], absent.at(name)) << other;
        set[name] = absent.at(name);
        EXPECT_EQ(set, absent) << other << " also changed another place";
    }
}

} // namespace Velmo::Tests
