/*
 * Swaps the number for a fixed text once the value reaches the limit, and turns that text back
 * into the limit.
 */
#include "Velmo/DataModel/Objects/ParamValueToTextWithOffCeiling.h"

namespace Velmo::DataModel::Objects
{

CParamValueToTextWithOffCeiling::CParamValueToTextWithOffCeiling(double limit, const char* format,
                                                                 const char* offText, bool valueSuffix,
                                                                 const char* textTemplate)
    : CParamValueToText(format, valueSuffix, textTemplate), offText(offText), limit(limit)
{
}

void CParamValueToTextWithOffCeiling::ValueToText(double value, char** text) const
{
    if (value >= limit)
        *text = offText.Duplicate();
    else
        CParamValueToText::ValueToText(value, text);
}

bool CParamValueToTextWithOffCeiling::TextToValue(const char* text, double* value) const
{
    // The way back loses detail: with limit 101 and text "100+", 250 is shown as "100+" and reads
    // back as 101. The match comes first, so such a text never reaches the number parser.
    if (text && value && offText == text)
    {
        *value = limit;
        return true;
    }
    return CParamValueToText::TextToValue(text, value);
}

IParamValueToText* CParamValueToTextWithOffCeiling::Clone() const
{
    return new CParamValueToTextWithOffCeiling(*this);
}

} // namespace Velmo::DataModel::Objects
