#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Names for the integer values of an enumerated param: the names are given as
// one ";"-separated text ("Off;On"), the first name standing for `firstValue`.
// Values without a name show the out-of-bounds text. Typed text matches a
// name (upper-cased unless case-sensitive) or is read as a number. Copyable;
// not thread-safe.
class CEnumToText : public IParamValueToText
{
public:
    CEnumToText(const char* items, int firstValue, bool parseAsReal);
    CEnumToText(const CEnumToText& source) = default;
    CEnumToText& operator=(const CEnumToText&) = delete;

    // The value is rounded half away from zero to the nearest name.
    void ValueToText(double value, char** text) const override;
    bool TextToValue(const char* text, double* value) const override;
    IParamValueToText* Clone() const override;

    // Empty pieces are kept as empty names; an empty text gives no names.
    void SetItems(const char* items, int firstValue);
    void SetCaseSensitive(bool on) { caseSensitive = on; }
    void SetOutOfBoundsText(const char* text) { outOfBoundsText = text; }

private:
    using CItems = Core::TDynamicVector<Core::CCharString, Core::CStepGrowthStrategy, Core::TEqualOperatorCopier>;

    bool ParseNumber(const char* text, double* value) const;

    CItems items;
    int firstValue;
    bool caseSensitive = false;
    bool parseAsReal;
    Core::CCharString outOfBoundsText{"Out Of Bounds"};
};

} // namespace Velmo::DataModel::Objects
