#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Shows a gain slope as a ratio: slopes below 1 as "<1/slope>:1" (0.25 gives "4.00:1"),
// slopes above 1 or negative as "1:<slope>", 0 as "oo:1". Reads ratios "a:b" back as b / a;
// a plain number reads as itself, or as its inverse when the invert flag is set and it is
// above 1 (so "4" means 4:1 for a compressor). Copyable value; one thread at a time.
class CRatioToText : public IParamValueToText
{
public:
    // `format` prints one number (CParamValueToText::IsValidFormat); any other text is
    // replaced by "%.2f", so that a bad format can never reach printf.
    CRatioToText(const char* format, bool invert);
    CRatioToText(const CRatioToText& source) = default;
    CRatioToText& operator=(const CRatioToText&) = delete;

    void ValueToText(double value, char** text) const override;
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

private:
    Core::CCharString format;
    bool invert;
};

} // namespace Velmo::DataModel::Objects
