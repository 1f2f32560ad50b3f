/*
 * Puts a fixed text in place of the number for values that the subclass's IsOff picks, and hands
 * every other value or text to CParamValueToText.
 */
#include "Velmo/DataModel/Objects/ParamValueToTextWithOff.h"

namespace Velmo::DataModel::Objects
{

void CParamValueToTextWithOff::ValueToText(double value, char** text) const
{
    if (IsOff(value))
        *text = offText.Duplicate();
    else
        CParamValueToText::ValueToText(value, text);
}

bool CParamValueToTextWithOff::TextToValue(const char* text, double* value) const
{
    if (text && value && offText == text)
    {
        *value = limit;
        return true;
    }
    return CParamValueToText::TextToValue(text, value);
}

} // namespace Velmo::DataModel::Objects
