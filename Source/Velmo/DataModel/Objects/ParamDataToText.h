#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::DataModel::Objects
{

// Builds a text about a param from a template with named placeholders:
// "{value}", "{min}", "{max}" and "{default}" are numbers formatted by the
// embedded number converter (its number formatting only, not its template);
// "{unit}", "{comment}", "{name}" and "{display_name}" come from the
// descriptor; "{text_value}" is the descriptor's converter text of the value
// and "{as_string}" the param's own value text. Any other "{...}" is kept.
// Placeholders are case-sensitive. One thread at a time. Not copyable.
class CParamDataToText
{
public:
    CParamDataToText(const char* format, bool valueSuffix, const char* textTemplate);
    CParamDataToText(const CParamDataToText&) = delete;
    CParamDataToText& operator=(const CParamDataToText&) = delete;

    // `*text` receives a new text that the caller frees with delete[].
    virtual void DataToText(const TIConstCaptureObject<double, IConstParamInfo>& param, char** text);
    virtual ~CParamDataToText();

    // Replaces the template and notifies the changed event when it differs.
    void SetFormat(const char* textTemplate);
    const char* GetFormat() const { return textTemplate.GetCString(); }

    // The number converter; its effective changes are relayed to the changed
    // event.
    CParamValueToText& GetValueToText() { return numberConverter; }
    const CParamValueToText& GetValueToText() const { return numberConverter; }

    // Notified after the template or a number setting changed.
    Core::IEventProvider& GetChangedEvent() { return changedEvent; }

private:
    void OnConverterChanged() { changedEvent.Notify(); }

    CParamValueToText numberConverter;
    Core::TCommand<CParamDataToText> converterListener;
    Core::CCharString textTemplate;
    Core::CEventProvider changedEvent;
};

} // namespace Velmo::DataModel::Objects
