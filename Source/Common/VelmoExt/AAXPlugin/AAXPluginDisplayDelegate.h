#pragma once

// Value text and text-to-value of a host parameter through the framework parameter's own
// converter, with the unit after a space. Owns a clone of the converter (may be null).

#include <memory>
#include <string>

#include "Platform/AAX/AAXParameter.h"

namespace Velmo::DataModel::Objects
{
class IParamValueToText;
}

namespace VelmoExt::AAXPlugin
{

class CAAXPluginDisplayDelegate : public AAX_IDisplayDelegate<double>
{
public:
    // `valueToText` is cloned.
    CAAXPluginDisplayDelegate(const Velmo::DataModel::Objects::IParamValueToText* valueToText, const char* unit);
    ~CAAXPluginDisplayDelegate() override;
    CAAXPluginDisplayDelegate* Clone() const override;
    // Shortened to `maxChars` (punctuation kept).
    bool ValueToString(double value, int32_t maxChars, std::string* text) const override;
    bool ValueToString(double value, std::string* text) const override;
    bool StringToValue(const std::string& text, double* value) const override;

private:
    bool MakeText(double value, std::string& text) const;

    std::unique_ptr<Velmo::DataModel::Objects::IParamValueToText> valueToText;
    std::string unit;
};

} // namespace VelmoExt::AAXPlugin
