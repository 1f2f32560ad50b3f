/*
 * Swaps the number for a fixed text unless the value lies above the limit, and turns that text
 * back into the limit.
 */
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffThreshold.h"

namespace Velmo::DataModel::Objects
{

CParamValueToTextWithOffThreshold::CParamValueToTextWithOffThreshold(double limit, const char* format,
                                                                     const char* offText, bool valueSuffix,
                                                                     const char* textTemplate)
    : CParamValueToText(format, valueSuffix, textTemplate), offText(offText), limit(limit)
{
}

void CParamValueToTextWithOffThreshold::ValueToText(double value, char** text) const
{
    // Written as a negation because NaN fails every ordered comparison; `value <= limit` would
    // send it to the number branch.
    if (!(value > limit))
        *text = offText.Duplicate();
    else
        CParamValueToText::ValueToText(value, text);
}

bool CParamValueToTextWithOffThreshold::TextToValue(const char* text, double* value) const
{
    // With limit 0 and text "auto", -3 is shown as "auto" and reads back as 0.
    if (text && value && offText == text)
    {
        *value = limit;
        return true;
    }
    return CParamValueToText::TextToValue(text, value);
}

IParamValueToText* CParamValueToTextWithOffThreshold::Clone() const
{
    return new CParamValueToTextWithOffThreshold(*this);
}

} // namespace Velmo::DataModel::Objects
