/*
 * Turns a declared attribute rule into a typed value: the rule's kind selects one lookup on the
 * attribute set, and the result goes into the member that kind uses while the others keep their
 * defaults. Whole numbers and keywords are resolved here, with the rule's fallback for text that
 * does not fit. The prefixed overload only builds the longer name and passes through the same
 * reader, so both follow the same conversions.
 */
#include "Velmo/AppEngine/AttributeReaders.h"

#include <cstring>

namespace Velmo::AppEngine::ModelAttributes
{

namespace
{

// The whole text as a real number ("true" 1, "false" 0) truncated toward zero; `fallback`
// otherwise and outside int's range.
int WholeNumber(const Containers::IConstNamedAttributes& attributes, const char* name, int fallback)
{
    const double value = attributes.GetDoubleStrict(name, fallback);
    // The test is negated so that NaN, for which both comparisons are false, gives the fallback
    // too; casting NaN or a value beyond int's range would be undefined. -2.9 passes and becomes
    // -2.
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        return fallback;
    return static_cast<int>(value);
}

} // namespace

SAttributeValue ReadAttribute(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    SAttributeValue value;
    value.present = attributes.GetValue(rule.name) != nullptr;
    switch (rule.read)
    {
    case ERead::kOnUnlessFalse:
        value.flag = !attributes.IsFalse(rule.name);
        break;
    case ERead::kOnWhenTrue:
        value.flag = attributes.IsTrue(rule.name);
        break;
    case ERead::kEquals:
        value.flag = attributes.AttributeEquals(rule.name, rule.match);
        break;
    case ERead::kInt:
        value.integer = attributes.GetInt(rule.name, static_cast<int>(rule.fallback));
        break;
    case ERead::kDouble:
        value.real = attributes.GetDouble(rule.name, rule.fallback);
        break;
    case ERead::kDoubleStrict:
        value.real = attributes.GetDoubleStrict(rule.name, rule.fallback);
        break;
    case ERead::kFloat:
        value.single = attributes.GetFloat(rule.name, static_cast<float>(rule.fallback));
        break;
    case ERead::kColor:
    {
        // A fallback of 0xFF8000 gives the channels 255, 128 and 0: each cast keeps the low eight
        // bits left after the shift.
        const auto packed = static_cast<std::uint32_t>(rule.fallback);
        value.color = attributes.GetColor(
            rule.name, Core::CColor(static_cast<unsigned char>(packed >> 16), static_cast<unsigned char>(packed >> 8),
                                    static_cast<unsigned char>(packed)));
        break;
    }
    case ERead::kText:
        value.text = attributes.GetValue(rule.name);
        break;
    case ERead::kWholeNumber:
        value.integer = WholeNumber(attributes, rule.name, static_cast<int>(rule.fallback));
        break;
    case ERead::kKeyword:
        // The fallback goes in first and a match overwrites it. The text is kept even when no
        // keyword fits, so a caller can tell an unknown word from an absent attribute.
        value.integer = static_cast<int>(rule.fallback);
        value.text = attributes.GetValue(rule.name);
        if (value.text != nullptr)
            for (const SKeyword& keyword : rule.keywords)
                if (std::strcmp(value.text, keyword.text) == 0)
                {
                    value.integer = keyword.value;
                    break;
                }
        break;
    }
    return value;
}

SAttributeValue ReadAttribute(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule,
                              const std::string& prefix)
{
    // This string must live through the call below, since the copied rule only points into it.
    const std::string name = prefix + rule.name;
    SAttributeRule prefixed = rule;
    prefixed.name = name.c_str();
    return ReadAttribute(attributes, prefixed);
}

} // namespace Velmo::AppEngine::ModelAttributes
