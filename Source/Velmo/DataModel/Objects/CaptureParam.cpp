/*
 * Implements a double value with range limiting and text conversion. Text input runs through
 * ValueFromText, which converts and limits, and then SetValue; DoSetValue limits once more if
 * clampToRange is on. The static helpers work only on the descriptor passed in, so
 * CaptureParamAnimation can share them.
 */
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include <cmath>
#include <cstring>

#include "Velmo/CoreUtilities/StringFunctions.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstParamInfo,
                                                Velmo::DataModel::Objects::CParamInfo, Velmo::Core::CEventProvider>;

namespace Velmo::DataModel::Objects
{

CCaptureParam::CCaptureParam() : TCaptureObject(nullptr) {}

char* CCaptureParam::GetValueAsText() const
{
    return ValueAsText(info, GetValue());
}

void CCaptureParam::SetValueFromText(const char* text)
{
    double v = 0;
    if (ValueFromText(info, text, v))
        SetValue(v);
}

char* CCaptureParam::ValueAsText(const IConstParamInfo& info, double value)
{
    char* number = nullptr;
    if (const IParamValueToText* converter = info.GetValueToText())
        converter->ValueToText(value, &number);
    const char* unit = info.GetUnit();
    if (!unit || !*unit)
        return number ? number : CoreUtilities::DuplicateString("");

    const std::size_t numberLength = number ? std::strlen(number) : 0;
    const std::size_t unitLength = std::strlen(unit);
    // Room for number, blank, unit and terminator: "3.5" with "dB" takes 3 + 1 + 2 + 1 = 7 chars.
    // The last copy takes unitLength + 1 bytes to bring the terminator along.
    char* text = new char[numberLength + 1 + unitLength + 1];
    if (numberLength)
        std::memcpy(text, number, numberLength);
    text[numberLength] = ' ';
    std::memcpy(text + numberLength + 1, unit, unitLength + 1);
    // The converter therefore has to allocate its text with new[].
    delete[] number;
    return text;
}

bool CCaptureParam::ValueFromText(const IConstParamInfo& info, const char* text, double& value)
{
    const IParamValueToText* converter = info.GetValueToText();
    double v = 0;
    if (!converter || !converter->TextToValue(text, &v))
        return false;
    // The operands are the other way round than in ClampToRange: here a NaN
    // stays NaN (and is then refused by the store).
    const double m = info.GetMin();
    const double M = info.GetMax();
    if (m > v)
        v = m;
    if (M < v)
        v = M;
    value = v;
    return true;
}

double CCaptureParam::ClampToRange(const IConstParamInfo& info, double x)
{
    if (std::isnan(x))
        return x;
    const double m = info.GetMin();
    const double M = info.GetMax();
    // Max is applied last and so wins: with min 5, max 2 and x 3, t becomes 5, and as 5 < 2 is
    // false the result is 2.
    const double t = m > x ? m : x;
    return t < M ? t : M;
}

void CCaptureParam::DoSetValue(double x)
{
    if (clampToRange)
    {
        if (std::isnan(x))
            return;
        x = ClampToRange(info, x);
    }
    value.SetValue(x);
}

} // namespace Velmo::DataModel::Objects
