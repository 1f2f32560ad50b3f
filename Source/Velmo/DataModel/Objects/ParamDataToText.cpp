/*
 * Renders a parameter as text by replacing tokens in a template with its value, limits, unit and
 * names. Numbers all go through one shared converter, so the value and its limits are formatted
 * alike. The other tokens come from the descriptor, its metadata or the parameter itself. Changes
 * of the converter arrive at OnConverterChanged, while a new template raises changedEvent
 * directly.
 */
#include "Velmo/DataModel/Objects/ParamDataToText.h"

#include <cstring>
#include <memory>

#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/TextTemplate.h"
#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel::Objects
{

namespace
{
// The read-only string model object interface, as the metadata hands it out.
constexpr char kConstStringInterfaceId[] = "{30196F3F-B5D5-4571-930A-83D3F0E32D16}";
using IConstStringObject = TIConstCaptureObject<const char*, IConstStringInfo>;

// Takes over a text allocated with new[] and frees it once it has been appended, even if appending
// throws.
void AppendAdopted(char* text, Core::CCharString& out)
{
    std::unique_ptr<char[]> owned(text);
    out.Append(owned.get());
}

void AppendDisplayName(const IConstParamInfo& info, Core::CCharString& out)
{
    const Runtime::IClonableNamedObjectsFactory* metadata = info.GetMetadata();
    // The display name is optional: without metadata, or when the metadata does not create one,
    // the plain name stands in.
    void* created = metadata ? metadata->CreateObject("display_name", kConstStringInterfaceId, nullptr) : nullptr;
    if (!created)
    {
        out.Append(info.GetName());
        return;
    }
    auto* displayName = static_cast<IConstStringObject*>(created);
    out.Append(displayName->GetValue());
    // The text has been appended by now, so the object can go. If the factory does not accept it
    // back, it is deleted here through its interface.
    if (!metadata->DestroyObject(created, kConstStringInterfaceId))
        delete displayName;
}
} // namespace

CParamDataToText::CParamDataToText(const char* format, bool valueSuffix, const char* textTemplate)
    : numberConverter(format, valueSuffix, "{value}"),
      converterListener(this, &CParamDataToText::OnConverterChanged), textTemplate(textTemplate)
{
    numberConverter.GetChangedEvent().AddListener(converterListener);
}

CParamDataToText::~CParamDataToText()
{
    // The listener is a member of this object, so it must come off before the members are
    // destroyed.
    numberConverter.GetChangedEvent().RemoveListener(converterListener);
}

void CParamDataToText::DataToText(const TIConstCaptureObject<double, IConstParamInfo>& param, char** text)
{
    const IConstParamInfo& info = param.GetInfo();
    // Read once, so {value} and {text_value} describe the same number even if they occur several
    // times. {as_string} asks the parameter itself.
    const double value = param.GetValue();
    Core::CCharString out;
    // With the name "Gain" and the unit "dB", the template "{name} [{unit}]" becomes "Gain [dB]".
    // The callback returns true for a token it has handled and false for one it does not know.
    ExpandTextTemplate(
        textTemplate.GetCString(),
        [&](std::string_view token, Core::CCharString& result) {
            if (token == "{value}")
                numberConverter.AppendFormattedValue(value, result);
            else if (token == "{unit}")
                result.Append(info.GetUnit());
            else if (token == "{min}")
                numberConverter.AppendFormattedValue(info.GetMin(), result);
            else if (token == "{max}")
                numberConverter.AppendFormattedValue(info.GetMax(), result);
            else if (token == "{default}")
                numberConverter.AppendFormattedValue(info.GetDefault(), result);
            else if (token == "{comment}")
                result.Append(info.GetComment());
            else if (token == "{name}")
                result.Append(info.GetName());
            else if (token == "{display_name}")
                AppendDisplayName(info, result);
            else if (token == "{text_value}")
            {
                // Stays null when the descriptor has no converter. Otherwise the converter's
                // buffer is handed to AppendAdopted, which frees it.
                char* converted = nullptr;
                if (IParamValueToText* converter = info.GetValueToText())
                    converter->ValueToText(value, &converted);
                AppendAdopted(converted, result);
            }
            else if (token == "{as_string}")
                AppendAdopted(param.GetValueAsText(), result);
            else
                return false;
            return true;
        },
        out);
    *text = out.Duplicate();
}

void CParamDataToText::SetFormat(const char* newTemplate)
{
    // Replaces the text template, not the number format given to the constructor. Null is compared
    // as "", and an equal template returns without notifying.
    if (std::strcmp(textTemplate.GetCString(), newTemplate ? newTemplate : "") == 0)
        return;
    textTemplate = newTemplate;
    changedEvent.Notify();
}

} // namespace Velmo::DataModel::Objects
