/*
 * Converts between a slope and its ratio text. Writing picks a form by the range of the slope and
 * prints at most one number, through FormatRatio. Reading tries the "oo" form, then two numbers
 * around a colon, then a plain number, and the first form that fits decides the result.
 */
#include "Velmo/DataModel/Objects/RatioToText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/StringTokenizer.h"
#include "Velmo/DataModel/Objects/ValueForType.h"

namespace Velmo::DataModel::Objects
{

namespace
{

constexpr char RatioDefaultFormat[] = "%.2f";
// ParseValueForType reads this type as a floating-point number, without the integer or yes/no
// forms.
constexpr int ContinuousType = 2;

// `format` applied to `number` in the C locale, with `prefix` before and `suffix` after.
char* FormatRatio(const char* prefix, const char* format, double number, const char* suffix)
{
    std::string text(prefix);
    {
        // Keeps the decimal point a "." whatever locale the process has set.
        CoreUtilities::CScopedCLocale cLocale;
        // The first call only measures. The second needs one byte more for the terminator, which
        // the resize then drops; a failed or empty print leaves just prefix and suffix.
        const int length = std::snprintf(nullptr, 0, format, number);
        if (length > 0)
        {
            std::string printed(size_t(length) + 1, '\0');
            std::snprintf(printed.data(), printed.size(), format, number);
            printed.resize(size_t(length));
            text += printed;
        }
    }
    text += suffix;
    char* result = new char[text.size() + 1];
    std::memcpy(result, text.c_str(), text.size() + 1);
    return result;
}

// Allocates with new[] as FormatRatio does, so the receiver can release every result the same way.
char* CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* result = new char[size];
    std::memcpy(result, text, size);
    return result;
}

} // namespace

CRatioToText::CRatioToText(const char* format, bool invert)
    : format(format != nullptr && CParamValueToText::IsValidFormat(format) ? format : RatioDefaultFormat),
      invert(invert)
{
}

void CRatioToText::ValueToText(double value, char** text) const
{
    // NaN has to be caught here, as it would fail the later tests and be printed behind "1:". A
    // slope of 2 ends in the last branch as "1:2.00" with the default format.
    if (value == 0.0 || std::isnan(value))
        *text = CopyText("oo:1");
    else if (value > 0.0 && value < 1.0)
        *text = FormatRatio("", format.GetCString(), 1.0 / value, ":1");
    else if (value == 1.0)
        *text = CopyText("1:1");
    else
        *text = FormatRatio("1:", format.GetCString(), value, "");
}

bool CRatioToText::TextToValue(const char* text, double* value) const
{
    if (text == nullptr)
        return false;
    // Only the first two characters count, so "oo" alone also reads as 0.
    if (std::strncmp(text, "oo", 2) == 0)
    {
        *value = 0.0;
        return true;
    }

    const Core::CCharString source(text);
    CoreUtilities::CStringTokenizer tokenizer(source, ':');
    tokenizer.First();
    double antecedent = 0.0;
    // A zero antecedent is refused before it can divide; the text then falls through to the plain
    // number attempt. "4:1" gives 1 / 4 = 0.25.
    if (!tokenizer.IsAtEnd() && ParseValueForType(tokenizer.GetToken().GetCString(), antecedent, ContinuousType) &&
        antecedent != 0.0)
    {
        tokenizer.Next();
        double consequent = 0.0;
        if (!tokenizer.IsAtEnd() &&
            ParseValueForType(tokenizer.GetToken().GetCString(), consequent, ContinuousType))
        {
            *value = consequent / antecedent;
            return true;
        }
    }

    // With the invert flag "4" becomes 0.25 while "0.25" stays as it is, so both spellings give
    // the same slope.
    double number = 0.0;
    if (!ParseValueForType(text, number, ContinuousType))
        return false;
    *value = invert && number > 1.0 ? 1.0 / number : number;
    return true;
}

IParamValueToText* CRatioToText::Clone() const
{
    return new CRatioToText(*this);
}

} // namespace Velmo::DataModel::Objects
