#pragma once

// The attribute readers every model tag handler shares: a boolean is true only for "true"
// or "1" and false only for "false" or "0"; numbers are read in the C locale, "true" and
// "false" giving 1 and 0, anything else the default. The declared rules and their one reader
// (ReadAttribute) live here too, below the UI element tables that build on them.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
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
    kKeyword, // the value of the keyword the text is exactly, else `fallback`
};

// A keyword of an attribute and the value it gives.
struct SKeyword
{
    const char* text;
    int value;
};

// One attribute as an element declares it: its name, how it is read and its default.
struct SAttributeRule
{
    const char* name;
    ERead read;
    double fallback = 0;
    const char* match = nullptr; // kEquals: the text that sets the flag
    std::span<const SKeyword> keywords = {}; // kKeyword: the words and their values
};

// A read attribute; the member of the rule's kind holds the value.
struct SAttributeValue
{
    bool present = false; // the element gives the attribute (an empty text included)
    bool flag = false;
    int integer = 0; // kInt, kWholeNumber, kKeyword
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

// The text of a text rule, null when absent; under `prefix` when given.
inline const char* ReadText(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    return ReadAttribute(attributes, rule).text;
}
inline const char* ReadText(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule,
                            const std::string& prefix)
{
    return ReadAttribute(attributes, rule, prefix).text;
}

// The text of a text rule as a string, "" when absent.
inline std::string ReadString(const Containers::IConstNamedAttributes& attributes, const SAttributeRule& rule)
{
    const char* text = ReadAttribute(attributes, rule).text;
    return text != nullptr ? text : "";
}

// Reads `rules` to no effect: attributes that an element knows but that its case at hand does
// not use, so that the skin's load report does not call them unknown.
inline void KnownButUnused(const Containers::IConstNamedAttributes& attributes,
                           std::initializer_list<const SAttributeRule*> rules)
{
    for (const SAttributeRule* rule : rules)
        attributes.GetValue(rule->name);
}

// Attributes that several model tags read, each declared once.
namespace Rules
{
// The object's id, and the ids of the objects it connects to.
inline constexpr SAttributeRule kId{"id", ERead::kText};
inline constexpr SAttributeRule kParamId{"param_id", ERead::kText};
// ";" lists of object ids (PERSISTENT_OBJECTS takes "param_ids", the older name, before
// "object_ids").
inline constexpr SAttributeRule kObjectIds{"object_ids", ERead::kText};
inline constexpr SAttributeRule kParamIds{"param_ids", ERead::kText};
// The objects a script or a formula needs, a ";" list.
inline constexpr SAttributeRule kRequires{"requires", ERead::kText};
inline constexpr SAttributeRule kFormula{"formula", ERead::kText};
// The object is seen by the skin's scripts, and kept with the plug-in's state (each only
// when "true" or "1").
inline constexpr SAttributeRule kExposed{"exposed", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kPersistent{"persistent", ERead::kOnWhenTrue};
// A param range's ends and default ("max", "min", "default", also under a prefix); each
// keeps the range's own value (WithFallback) when not given or not a number.
inline constexpr SAttributeRule kMax{"max", ERead::kDoubleStrict};
inline constexpr SAttributeRule kMin{"min", ERead::kDoubleStrict};
inline constexpr SAttributeRule kDefault{"default", ERead::kDoubleStrict};
// What every model object may say of itself (also under a prefix, for derived objects).
inline constexpr SAttributeRule kName{"name", ERead::kText};
inline constexpr SAttributeRule kComment{"comment", ERead::kText};
// "always", "never", else locked by default when "true" or "1".
inline constexpr SAttributeRule kLocked{"locked", ERead::kText};
inline constexpr SAttributeRule kLockContext{"lock_context", ERead::kText};
inline constexpr SAttributeRule kPersistenceContext{"persistence_context", ERead::kText};
// The file types a property's loader takes, a ";" list ("*.*" for any).
inline constexpr SAttributeRule kLoadFileTypes{"load_file_types", ERead::kText};
// Objects are enabled unless "false" or "0"; links run forward unless reversed.
inline constexpr SAttributeRule kEnabled{"enabled", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kReverse{"reverse", ERead::kOnWhenTrue};
// How a value shows as text: its format and content template, a unit suffix, trailing zeros
// dropped, a space after the value.
inline constexpr SAttributeRule kValueFormat{"value_format", ERead::kText};
inline constexpr SAttributeRule kContent{"content", ERead::kText};
inline constexpr SAttributeRule kValueSuffix{"value_suffix", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kDropTrailingZeros{"drop_trailing_zeros", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kAddSpaceAfterValue{"add_space_after_value", ERead::kOnWhenTrue};
// ACTION's type ("Script" or a registered action type) and script; FUNCTION_INVOKE_ACTION's
// function and its URL argument; ACTION_TRIGGER's action, events and condition.
inline constexpr SAttributeRule kActionType{"type", ERead::kText};
inline constexpr SAttributeRule kScript{"script", ERead::kText};
inline constexpr SAttributeRule kInvokeFunction{"function", ERead::kText};
inline constexpr SAttributeRule kInvokeUrl{"arg_url", ERead::kText};
inline constexpr SAttributeRule kTriggerActionId{"action_id", ERead::kText};
inline constexpr SAttributeRule kTriggerEventId{"event_id", ERead::kText};
inline constexpr SAttributeRule kTriggerEventIds{"event_ids", ERead::kText};
inline constexpr SAttributeRule kTriggerCondition{"condition_formula", ERead::kText};
// Durations and periods in milliseconds; -1 when not given.
inline constexpr SAttributeRule kDurationMs{"duration_ms", ERead::kWholeNumber, -1};
inline constexpr SAttributeRule kRefreshTimeMs{"refresh_time_ms", ERead::kWholeNumber, -1};
// The objects a tag reads from or links: a curve, a surface, a ";" list of strings; a link's
// ends ("from" and "to", ";" lists for the multiple links) and a connection's two params.
inline constexpr SAttributeRule kCurveId{"curve_id", ERead::kText};
inline constexpr SAttributeRule kSurfaceId{"surface_id", ERead::kText};
inline constexpr SAttributeRule kStringIds{"string_ids", ERead::kText};
inline constexpr SAttributeRule kFrom{"from", ERead::kText};
inline constexpr SAttributeRule kTo{"to", ERead::kText};
inline constexpr SAttributeRule kId1{"id1", ERead::kText};
inline constexpr SAttributeRule kId2{"id2", ERead::kText};
// Links: run on each modification (exactly "modify") rather than on each change, follow their
// ends' captures unless told not to, apply differences (exactly "diff"), work on normalized
// values, keep a connection's params within each other's range unless told not to.
inline constexpr SAttributeRule kTriggerOnModify{"trigger_condition", ERead::kEquals, 0, "modify"};
inline constexpr SAttributeRule kCaptureEnabled{"capture_enabled", ERead::kOnUnlessFalse};
inline constexpr SAttributeRule kDiffMode{"mode", ERead::kEquals, 0, "diff"};
inline constexpr SAttributeRule kNormalized{"normalized", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kConstraint{"constraint", ERead::kOnUnlessFalse};
// The multiple links' combining function's name, and a string link's separator.
inline constexpr SAttributeRule kMuxFunction{"mux_function", ERead::kText};
inline constexpr SAttributeRule kSeparator{"separator", ERead::kText};
// A formula's variable names ("x" when not given for a link's curve).
inline constexpr SAttributeRule kVariable{"variable", ERead::kText};
inline constexpr SAttributeRule kXVariable{"x_variable", ERead::kText};
inline constexpr SAttributeRule kYVariable{"y_variable", ERead::kText};
// An over-time object starts paused only when asked to.
inline constexpr SAttributeRule kPaused{"paused", ERead::kOnWhenTrue};
// Files a SCRIPT or a WORKER_MODEL reads (as the parser finds files), a script run through the
// preprocessor, a script object class and the object it is for.
inline constexpr SAttributeRule kSrc{"src", ERead::kText};
inline constexpr SAttributeRule kPreprocess{"preprocess", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kClassName{"class_name", ERead::kText};
inline constexpr SAttributeRule kObjectId{"object_id", ERead::kText};
// The models a WORKER_MODEL publishes, a ";" list; a GROUP's aliases for its objects.
inline constexpr SAttributeRule kImportedModels{"imported_models", ERead::kText};
inline constexpr SAttributeRule kObjectAliases{"object_aliases", ERead::kText};
// A CONST_PARAM_SELECTOR that skips missing objects silently; an ACTION_TRIGGER that runs
// its action later on the model's thread.
inline constexpr SAttributeRule kWeakLink{"weak_link", ERead::kOnWhenTrue};
inline constexpr SAttributeRule kAsync{"async", ERead::kOnWhenTrue};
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
