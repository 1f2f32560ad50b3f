#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel::Objects
{

// Turns a param value into the text shown to the user and parses typed text
// back. One thread at a time; an owner sharing a converter serializes calls.
class IParamValueToText
{
public:
    // Stores in `*text` a new NUL-terminated array that the caller frees with
    // array delete. Never fails.
    virtual void ValueToText(double value, char** text) const = 0;
    // True when the text was understood; `*value` is written only then.
    virtual bool TextToValue(const char* text, double* value) const = 0;
    // A new converter of the same class and settings, owned by the caller.
    virtual IParamValueToText* Clone() const = 0;
    virtual ~IParamValueToText() = default;
};

// `x` rounded to `n` significant digits (n <= 0 leaves it unchanged). The
// exponent is truncated toward zero, so values below 0.1 keep one digit less
// (0.01234 with 3 gives 0.012). Zero, NaN and infinities are returned as is.
double RoundToSignificantDigits(double x, int n);

// Number formatting with a printf format in the C locale, placed in a text
// template at "{value}", with optional SI suffix letters (k, M, G, T and m,
// u, p for 10^-3, 10^-6, 10^-9), rounding to significant digits, removal of
// trailing zeros and a space after the number.
//
// The stored format is always one that passes IsValidFormat: formats and
// value formats come from skins and presets, and a refused one leaves the
// previous setting in place. Copies take the settings, never the listeners.
class CParamValueToText : public IParamValueToText
{
public:
    // A format that IsValidFormat refuses is replaced by "%.2f".
    CParamValueToText(const char* format, bool valueSuffix, const char* textTemplate);
    CParamValueToText(const CParamValueToText& source);
    CParamValueToText& operator=(const CParamValueToText&) = delete;

    void ValueToText(double value, char** text) const override;
    // A number in the C locale, then, with suffixes on, an optional suffix
    // letter after the digits and spaces ("2 ms" gives 0.002).
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

    // Each setter notifies the changed event once when the setting changes.
    // 0 or less: no rounding.
    void SetSignificantDigits(int digits);
    void SetValueSuffix(bool on);
    void SetTrimZeros(bool on);
    void SetPrefixSpace(bool on);
    // The part of the format between "%" and the conversion letter (".3"
    // gives "%.3f"; "" gives "%.1f"). False, leaving everything as it was,
    // when IsValidValueFormat refuses the text.
    bool SetValueFormat(const char* valueFormat);
    // Replaces the whole format and derives the value format from it. False,
    // leaving everything as it was, when IsValidFormat refuses the format.
    bool SetFormat(const char* format);

    const char* GetFormat() const { return format.GetCString(); }
    // "" when none.
    const char* GetValueFormat() const { return valueFormat.GetCString(); }
    Core::IEventProvider& GetChangedEvent() { return changedEvent; }

    // Appends the formatted number (rounding, suffix, format, trimming and
    // space) to `out`, without the template.
    void AppendFormattedValue(double value, Core::CCharString& out) const;

    // True for null or "", or for a text that starts with a digit, ".", "#",
    // "+", "-" or a space and makes a valid format as "%<text>f".
    static bool IsValidValueFormat(const char* valueFormat);
    // True for a printf format with exactly one conversion of a double: "%",
    // flags among "-+ #0", an optional width and an optional "." precision
    // (at most three digits each, no "*"), then "f", "e" or "g". Any other
    // text around it is literal; "%%" is the only other use of "%".
    static bool IsValidFormat(const char* format);

private:
    Core::CCharString textTemplate;
    Core::CCharString format;
    Core::CCharString valueFormat;
    bool valueSuffix;
    Core::CEventProvider changedEvent;
    int significantDigits = -1;
    bool dropTrailingZeros = false;
    bool addSpaceAfterValue = false;
};

} // namespace Velmo::DataModel::Objects
