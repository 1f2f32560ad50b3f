/*
 * Turns parameter values into display text and back through a private copy of the framework's
 * converter. Both ValueToString overloads build their text in MakeText. With no converter or no
 * destination they report success and leave the text untouched, whereas StringToValue reports
 * failure.
 */
#include "Common/VelmoExt/AAXPlugin/AAXPluginDisplayDelegate.h"

#include "Velmo/CoreUtilities/AbbreviateName.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace VelmoExt::AAXPlugin
{

CAAXPluginDisplayDelegate::CAAXPluginDisplayDelegate(const Velmo::DataModel::Objects::IParamValueToText* source,
                                                     const char* unit)
    : valueToText(source ? source->Clone() : nullptr), unit(unit ? unit : "")
{
}

CAAXPluginDisplayDelegate::~CAAXPluginDisplayDelegate() = default;

CAAXPluginDisplayDelegate* CAAXPluginDisplayDelegate::Clone() const
{
    return new CAAXPluginDisplayDelegate(valueToText.get(), unit.c_str());
}

// Uses the converter unchecked, so callers must test valueToText first.
bool CAAXPluginDisplayDelegate::MakeText(double value, std::string& text) const
{
    char* converted = nullptr;
    valueToText->ValueToText(value, &converted);
    // A null result gives empty text, but the unit is still appended: "3.5" with unit "dB" becomes
    // "3.5 dB", null becomes " dB".
    text = converted ? converted : "";
    delete[] converted;
    if (!unit.empty())
        text += " " + unit;
    return true;
}

bool CAAXPluginDisplayDelegate::ValueToString(double value, int32_t maxChars, std::string* text) const
{
    if (!valueToText || !text)
        return true;
    std::string full;
    MakeText(value, full);
    Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy> shortened;
    // The unit is already in the text here, so it counts towards maxChars.
    Velmo::CoreUtilities::AbbreviateName(shortened, full.c_str(), maxChars, false);
    *text = shortened.GetCString();
    return true;
}

bool CAAXPluginDisplayDelegate::ValueToString(double value, std::string* text) const
{
    if (!valueToText || !text)
        return true;
    return MakeText(value, *text);
}

bool CAAXPluginDisplayDelegate::StringToValue(const std::string& text, double* value) const
{
    if (!valueToText || !value)
        return false;
    return valueToText->TextToValue(text.c_str(), value);
}

} // namespace VelmoExt::AAXPlugin
