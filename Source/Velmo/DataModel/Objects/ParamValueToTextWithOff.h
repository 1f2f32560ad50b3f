#pragma once

#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Shows `offText` instead of the number for the values its subclass calls off;
// the text `offText` exactly (case-sensitive) parses back to `limit`, anything
// else is parsed as a number.
class CParamValueToTextWithOff : public CParamValueToText
{
public:
    void ValueToText(double value, char** text) const override;
    bool TextToValue(const char* text, double* value) const override;

protected:
    CParamValueToTextWithOff(double limit, const char* format, const char* offText, bool valueSuffix,
                             const char* textTemplate)
        : CParamValueToText(format, valueSuffix, textTemplate), offText(offText), limit(limit)
    {
    }
    CParamValueToTextWithOff(const CParamValueToTextWithOff& source) = default;

    virtual bool IsOff(double value) const = 0;

    Core::CCharString offText;
    double limit;
};

} // namespace Velmo::DataModel::Objects
