/*
 * Formats a number for display and parses typed text back. ValueToText expands the template and
 * has AppendFormattedValue fill in the number in a fixed order: round, choose the suffix and
 * scale, print in the C locale, trim zeros, then add the space and the letter. TextToValue goes
 * the other way with the same letters and factors. The stored format goes straight to snprintf, so
 * the constructor, SetFormat and SetValueFormat let in only what IsValidFormat accepts or a
 * constant from here. The setters notify after the change, and not at all when nothing changed.
 */
#include "Velmo/DataModel/Objects/ParamValueToText.h"

#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/DataModel/Objects/TextTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Velmo::DataModel::Objects
{

namespace
{

constexpr char DefaultFormat[] = "%.2f";
constexpr char EmptyValueFormatFormat[] = "%.1f";
// Room for the printed number and its NUL.
constexpr int NumberBufferSize = 512;
// Longest width or precision a format may carry.
constexpr int MaxFormatDigits = 3;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A "0" counts as a flag, so the leading zeros of a width do not use up its three digits.
bool IsFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

// Advances past a run of digits; false when the run is longer than allowed.
bool SkipDigits(const char*& at)
{
    int count = 0;
    while (IsDigit(*at))
    {
        ++at;
        // The fourth digit fails, which caps width and precision at 999.
        if (++count > MaxFormatDigits)
            return false;
    }
    return true;
}

// 10^exponent for 0 <= exponent; exact up to 10^22.
double PowerOfTen(int exponent)
{
    return std::pow(10.0, double(exponent));
}

struct SuffixScale
{
    char letter;
    int exponent;
};

// The SI letter for the thousands group of `value`; letter 0 when none.
SuffixScale FindSuffix(double value)
{
    // Zero gives minus infinity and a negative value NaN, so neither gets a letter.
    const double logarithm = std::log10(value);
    if (!std::isfinite(logarithm))
        return {0, 0};
    // Both steps truncate toward zero: 1500 has logarithm 3.18, so 3 / 3 = 1 and "k"; 0.05 has
    // -1.3, so -1 / 3 = 0 and no letter.
    const int group = int(std::trunc(logarithm)) / 3;
    switch (group)
    {
    case 1: return {'k', 3};
    case 2: return {'M', 6};
    case 3: return {'G', 9};
    case 4: return {'T', 12};
    case -1: return {'m', -3};
    case -2: return {'u', -6};
    case -3: return {'p', -9};
    default: return {0, 0};
    }
}

double SuffixFactor(char letter)
{
    switch (letter)
    {
    case 'k': return 1e3;
    case 'M': return 1e6;
    case 'G': return 1e9;
    case 'T': return 1e12;
    case 'm': return 1e-3;
    case 'u': return 1e-6;
    case 'p': return 1e-9;
    default: return 1.0;
    }
}

bool IsNumberCharacter(char c)
{
    return IsDigit(c) || c == '.' || c == ',' || c == '+' || c == '-' || c == ' ';
}

// Trailing zeros go only when everything after the last "." is a digit, so
// that an exponent ("1.000000e+10") or literal text after the number is never
// cut; zeros at an index below `keep` stay.
void DropTrailingZeros(char* text, int length, int keep)
{
    const char* point = std::strrchr(text, '.');
    if (!point)
        return;
    for (const char* at = point + 1; *at; ++at)
        if (!IsDigit(*at))
            return;
    // With `keep` 1, "3.00" shrinks to "3." and then to "3"; with `keep` 4, "2.5000" stops at
    // "2.50". A sign and the point count as positions too.
    while (length > keep && text[length - 1] == '0')
        --length;
    if (length > 0 && text[length - 1] == '.')
        --length;
    text[length] = 0;
}

} // namespace

double RoundToSignificantDigits(double x, int n)
{
    if (n <= 0 || x == 0.0 || !std::isfinite(x))
        return x;
    // Mirrored so that halves move away from zero: -2.5 to one digit gives -3, where floor alone
    // would give -2.
    if (x < 0.0)
        return -RoundToSignificantDigits(-x, n);
    // The number of decimals to keep, negative when digits before the point must go. 12.345 to 3
    // digits has shift 1, so 123.45 becomes 123 and then 12.3; 56789 to 2 digits has shift -3, so
    // 56.789 becomes 57 and then 57000.
    const int shift = n - int(std::trunc(std::log10(x) + 1.0));
    // Scaling by whole powers of ten, never by 0.1 and the like, keeps the
    // result exact where it can be (1234.5 to 3 digits is 1230, not
    // 1229.9999999999998).
    if (shift >= 0)
    {
        const double scale = PowerOfTen(shift);
        const double scaled = x * scale;
        // Beyond the double range (subnormal input, huge digit counts) there
        // is nothing sensible to round.
        if (!std::isfinite(scaled))
            return x;
        return std::floor(scaled + 0.5) / scale;
    }
    const double scale = PowerOfTen(-shift);
    return std::floor(x / scale + 0.5) * scale;
}

CParamValueToText::CParamValueToText(const char* format, bool valueSuffix, const char* textTemplate)
    : textTemplate(textTemplate), format(IsValidFormat(format) ? format : DefaultFormat), valueSuffix(valueSuffix)
{
}

CParamValueToText::CParamValueToText(const CParamValueToText& source)
    : IParamValueToText(), textTemplate(source.textTemplate), format(source.format), valueFormat(source.valueFormat),
      valueSuffix(source.valueSuffix), significantDigits(source.significantDigits),
      dropTrailingZeros(source.dropTrailingZeros), addSpaceAfterValue(source.addSpaceAfterValue)
{
}

void CParamValueToText::ValueToText(double value, char** text) const
{
    Core::CCharString out;
    ExpandTextTemplate(
        textTemplate.GetCString(),
        [this, value](std::string_view token, Core::CCharString& expanded) {
            if (token != "{value}")
                return false;
            AppendFormattedValue(value, expanded);
            return true;
        },
        out);
    *text = out.Duplicate();
}

void CParamValueToText::AppendFormattedValue(double value, Core::CCharString& out) const
{
    // Rounded before the suffix is chosen: 999.6 to 3 digits becomes 1000 and then shows as 1 with
    // "k", not as 1000.
    if (significantDigits > 0)
        value = RoundToSignificantDigits(value, significantDigits);

    SuffixScale suffix{0, 0};
    if (valueSuffix)
    {
        suffix = FindSuffix(value);
        if (suffix.exponent > 0)
            value /= PowerOfTen(suffix.exponent);
        else if (suffix.exponent < 0)
            value *= PowerOfTen(-suffix.exponent);
    }

    char number[NumberBufferSize];
    int length = 0;
    {
        // Another locale may print a decimal comma, and DropTrailingZeros would then find no
        // point.
        CoreUtilities::CScopedCLocale cLocale;
        // The format passed IsValidFormat: one double conversion, nothing else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        length = std::snprintf(number, sizeof(number), format.GetCString(), value);
#pragma GCC diagnostic pop
    }
    if (length < 0)
        length = 0;
    // snprintf returns the full length even when the text was cut; used as an index, that would
    // lie beyond the buffer.
    if (length >= NumberBufferSize)
        length = NumberBufferSize - 1;
    number[length] = 0;

    // The + 1 makes room for the decimal point: with 3 significant digits, zeros among the first 4
    // characters stay.
    if (dropTrailingZeros && length > 0)
        DropTrailingZeros(number, length, std::max(significantDigits, 0) + 1);

    out.Append(number);
    if (addSpaceAfterValue)
        out.Append(" ");
    if (suffix.letter)
        out.Append(&suffix.letter, 1);
}

bool CParamValueToText::TextToValue(const char* text, double* value) const
{
    if (!text || !value)
        return false;
    double number = 0.0;
    if (CoreUtilities::ParseDouble(text, number) <= 0)
        return false;
    if (valueSuffix)
    {
        const char* at = text;
        // Scans again from the start, past digits, signs, separators and spaces: "1.5 kHz" stops
        // at "k", and 1.5 * 1e3 gives 1500. An unknown letter has factor 1.
        while (IsNumberCharacter(*at))
            ++at;
        if (*at)
            number *= SuffixFactor(*at);
    }
    *value = number;
    return true;
}

IParamValueToText* CParamValueToText::Clone() const
{
    return new CParamValueToText(*this);
}

void CParamValueToText::SetSignificantDigits(int digits)
{
    if (digits == significantDigits)
        return;
    significantDigits = digits;
    changedEvent.Notify();
}

void CParamValueToText::SetValueSuffix(bool on)
{
    if (on == valueSuffix)
        return;
    valueSuffix = on;
    changedEvent.Notify();
}

void CParamValueToText::SetTrimZeros(bool on)
{
    if (on == dropTrailingZeros)
        return;
    dropTrailingZeros = on;
    changedEvent.Notify();
}

void CParamValueToText::SetPrefixSpace(bool on)
{
    if (on == addSpaceAfterValue)
        return;
    addSpaceAfterValue = on;
    changedEvent.Notify();
}

bool CParamValueToText::SetValueFormat(const char* newValueFormat)
{
    if (!IsValidValueFormat(newValueFormat))
        return false;
    if (valueFormat == newValueFormat)
        return true;
    valueFormat = newValueFormat;
    if (valueFormat.IsEmpty())
        format = EmptyValueFormatFormat;
    else
    {
        format = "%";
        format.Append(valueFormat);
        format.Append("f");
    }
    changedEvent.Notify();
    return true;
}

bool CParamValueToText::SetFormat(const char* newFormat)
{
    if (!IsValidFormat(newFormat))
        return false;
    if (format == newFormat)
        return true;
    format = newFormat;
    Core::CCharString derived;
    const int length = format.GetLength();
    if (length >= 3)
        derived.AssignSubString(format, 1, length - 2);
    // The derived part may be no value format at all: "Gain %.2f" leaves "ain %.2", refused for
    // its first letter, so the value format becomes empty while the whole format stays in use.
    valueFormat = IsValidValueFormat(derived.GetCString()) ? derived.GetCString() : "";
    changedEvent.Notify();
    return true;
}

bool CParamValueToText::IsValidValueFormat(const char* candidate)
{
    if (CoreUtilities::IsEmptyString(candidate))
        return true;
    const char first = candidate[0];
    // The final check alone is not enough: "e" would pass it, since "%ef" is one conversion and a
    // literal "f".
    if (!IsDigit(first) && first != '.' && first != '#' && first != '+' && first != '-' && first != ' ')
        return false;
    Core::CCharString whole("%");
    whole.Append(candidate);
    whole.Append("f");
    return IsValidFormat(whole.GetCString());
}

bool CParamValueToText::IsValidFormat(const char* candidate)
{
    if (!candidate)
        return false;
    int conversions = 0;
    for (const char* at = candidate; *at; ++at)
    {
        if (*at != '%')
            continue;
        ++at;
        if (*at == '%')
            continue;
        while (IsFlag(*at))
            ++at;
        if (!SkipDigits(at))
            return false;
        if (*at == '.')
        {
            ++at;
            if (!SkipDigits(at))
                return false;
        }
        // Also catches a lone "%" at the end, before the loop could step past the NUL.
        if (*at != 'f' && *at != 'e' && *at != 'g')
            return false;
        ++conversions;
    }
    // snprintf is given one double: with no conversion the value would not show, and with two it
    // would read an argument that was not passed.
    return conversions == 1;
}

} // namespace Velmo::DataModel::Objects
