#pragma once

#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Shows `offText` at and above `limit` (such as "100+" from 101 up) and the
// number below it; a NaN value shows the number. The text `offText` parses
// back to `limit`.
class CParamValueToTextWithOffCeiling : public CParamValueToText
{
public:
    CParamValueToTextWithOffCeiling(double limit, const char* format, const char* offText, bool valueSuffix,
                                    const char* textTemplate);
    CParamValueToTextWithOffCeiling(const CParamValueToTextWithOffCeiling& source) = default;

    void ValueToText(double value, char** text) const override;
    // `offText` exactly (case-sensitive) gives `limit`; anything else is parsed as a number.
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

private:
    Core::CCharString offText;
    double limit;
};

} // namespace Velmo::DataModel::Objects
