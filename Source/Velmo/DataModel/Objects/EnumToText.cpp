/*
 * Translates between an enumerated number and its name, the name at index i standing for
 * firstValue + i. ValueToText rounds and subtracts firstValue to get the index; TextToValue
 * searches the names and adds it back, turning to ParseNumber when no name matches. SetItems
 * replaces the names and firstValue together, so the two stay in step.
 */
#include "Velmo/DataModel/Objects/EnumToText.h"

#include "Velmo/Core/CLocale.h"
#include "Velmo/CoreUtilities/StringTokenizer.h"
#include "Velmo/DataModel/Objects/ValueForType.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Velmo::DataModel::Objects
{

namespace
{

// Byte-wise equality after upper-casing both sides with the C locale's rules.
bool EqualIgnoringCase(const char* a, const char* b)
{
    const locale_t cLocale = CoreUtilities::GetCLocale();
    for (;; ++a, ++b)
    {
        // The cast keeps bytes above 127 from becoming negative arguments. A shorter text differs
        // here at its terminator, so neither is read past its end.
        if (toupper_l(static_cast<unsigned char>(*a), cLocale) != toupper_l(static_cast<unsigned char>(*b), cLocale))
            return false;
        if (!*a)
            return true;
    }
}

} // namespace

CEnumToText::CEnumToText(const char* items, int firstValue, bool parseAsReal)
    : firstValue(firstValue), parseAsReal(parseAsReal)
{
    SetItems(items, firstValue);
}

void CEnumToText::ValueToText(double value, char** text) const
{
    // NaN and values beyond the int range have no name (and no defined
    // conversion to int).
    int64_t index = -1;
    if (value > -2147483648.5 && value < 2147483647.5)
    {
        const int rounded = int(value >= 0.0 ? value + 0.5 : value - 0.5);
        // With "Off;On" and firstValue 1, 1.5 rounds to 2 and gives index 1, "On". In 64 bits the
        // subtraction cannot overflow.
        index = int64_t(rounded) - firstValue;
    }
    if (index >= 0 && index < items.GetSize())
        *text = items[int(index)].Duplicate();
    else
        *text = outOfBoundsText.Duplicate();
}

bool CEnumToText::TextToValue(const char* text, double* value) const
{
    if (!text || !value)
        return false;
    // The first of several equal names wins, and a name "10" takes precedence over the number 10.
    for (int i = 0; i < items.GetSize(); ++i)
    {
        const char* name = items[i].GetCString();
        if (caseSensitive ? std::strcmp(name, text) == 0 : EqualIgnoringCase(name, text))
        {
            *value = double(int64_t(firstValue) + i);
            return true;
        }
    }
    return ParseNumber(text, value);
}

bool CEnumToText::ParseNumber(const char* text, double* value) const
{
    // The local keeps *value untouched when parsing fails.
    double number = 0.0;
    if (!ParseValueForType(text, number, parseAsReal ? 2 : 1))
        return false;
    *value = number;
    return true;
}

IParamValueToText* CEnumToText::Clone() const
{
    return new CEnumToText(*this);
}

void CEnumToText::SetItems(const char* text, int first)
{
    firstValue = first;
    const Core::CCharString source(text);
    int count = 0;
    CoreUtilities::CStringTokenizer tokenizer(source, ';');
    for (tokenizer.First(); !tokenizer.IsAtEnd(); tokenizer.Next())
        ++count;
    // The first pass only counts, so the vector is sized before the second fills it.
    items.SetSize(count, true);
    int i = 0;
    for (tokenizer.First(); !tokenizer.IsAtEnd(); tokenizer.Next())
        items[i++] = tokenizer.GetToken();
}

} // namespace Velmo::DataModel::Objects
