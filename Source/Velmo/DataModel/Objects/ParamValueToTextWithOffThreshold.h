#pragma once

#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Shows the number above `limit` and `offText` at and below it (such as
// "auto" for 0 and less); a NaN value shows `offText`. The text `offText`
// parses back to `limit`.
class CParamValueToTextWithOffThreshold : public CParamValueToText
{
public:
    CParamValueToTextWithOffThreshold(double limit, const char* format, const char* offText, bool valueSuffix,
                                      const char* textTemplate);
    CParamValueToTextWithOffThreshold(const CParamValueToTextWithOffThreshold& source) = default;

    void ValueToText(double value, char** text) const override;
    // `offText` exactly (case-sensitive) gives `limit`; anything else is parsed as a number.
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

private:
    Core::CCharString offText;
    double limit;
};

} // namespace Velmo::DataModel::Objects
