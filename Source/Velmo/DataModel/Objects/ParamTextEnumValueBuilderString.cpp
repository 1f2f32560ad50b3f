/*
 * Turns a stored list of names into a converter and a maximum for one param descriptor. StoreText
 * keeps the text and calls Rebuild, which numbers the names from the rounded minimum and installs
 * either enumToText or the fallback. Afterwards OnParamInfoChanged renumbers the names when that
 * minimum moves. Release ends the link, whether through Disconnect, the destructor or the death of
 * the param's owner; a null paramInfo marks the ended state, in which Rebuild and
 * OnParamInfoChanged do nothing.
 */
#include "Velmo/DataModel/Objects/ParamTextEnumValueBuilderString.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Velmo::DataModel::Objects
{

namespace
{
// Rounds half away from zero; limited to the int range (NaN gives 0) so that
// an odd descriptor range cannot overflow the conversion.
int Nearest(double x)
{
    if (std::isnan(x))
        return 0;
    // 2.5 gives trunc(3.0) = 3 and -2.5 gives trunc(-3.0) = -3.
    const double rounded = x >= 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5);
    if (rounded >= double(INT32_MAX))
        return INT32_MAX;
    if (rounded <= double(INT32_MIN))
        return INT32_MIN;
    return int(rounded);
}

int CountSeparators(const char* text)
{
    int count = 0;
    for (const char* c = text; c && *c; ++c)
        count += *c == ';';
    return count;
}
} // namespace

CParamTextEnumValueBuilderString::CParamTextEnumValueBuilderString(IParamInfo& paramInfo,
                                                                   IParamValueToText* fallbackValueToText,
                                                                   IDestroyNotifier* paramOwner)
    : CCaptureString(""), enumToText("", 0, false), fallbackValueToText(fallbackValueToText), paramInfo(&paramInfo),
      onParamInfoChanged(this, &CParamTextEnumValueBuilderString::OnParamInfoChanged),
      onParamOwnerDestroyed(this, &CParamTextEnumValueBuilderString::OnParamOwnerDestroyed),
      paramOwnerWatch(onParamOwnerDestroyed)
{
    if (fallbackValueToText)
        paramInfo.SetValueToText(fallbackValueToText, 0);
    paramInfo.GetInfoChangedEvent().AddListener(onParamInfoChanged);
    paramOwnerWatch.Watch(paramOwner);
}

CParamTextEnumValueBuilderString::~CParamTextEnumValueBuilderString()
{
    // Must come first: Release may still clone the fallback converter, which is deleted next.
    Disconnect();
    delete fallbackValueToText;
}

void CParamTextEnumValueBuilderString::SetOutOfBoundsText(const char* text)
{
    enumToText.SetOutOfBoundsText(text);
    Rebuild();
}

void CParamTextEnumValueBuilderString::Disconnect()
{
    Release(true);
}

void CParamTextEnumValueBuilderString::StoreText(const char* text)
{
    CCaptureString::StoreText(text);
    Rebuild();
}

void CParamTextEnumValueBuilderString::Rebuild()
{
    if (!paramInfo)
        return;
    const char* list = GetValue();
    const int first = Nearest(paramInfo->GetMin());
    enumToText.SetItems(list, first);
    // Set before the setters below notify, so that OnParamInfoChanged finds the same first value
    // and returns.
    enumFirstValue = first;
    if ((!list || !*list) && fallbackValueToText)
    {
        paramInfo->SetValueToText(fallbackValueToText, 0);
        return;
    }
    paramInfo->SetValueToText(&enumToText, 0);
    // There is one separator less than names: "Off;On" with a minimum of 2.5 starts at 3 and ends
    // at 1 + 3 = 4. The 64-bit sum cannot overflow near INT32_MAX.
    paramInfo->SetMax(double(int64_t(CountSeparators(list)) + first));
}

void CParamTextEnumValueBuilderString::OnParamInfoChanged()
{
    if (!paramInfo)
        return;
    const int first = Nearest(paramInfo->GetMin());
    if (first == enumFirstValue)
        return;
    // Calls no setter of the descriptor, so this cannot trigger itself again.
    enumToText.SetItems(GetValue(), first);
    enumFirstValue = first;
}

void CParamTextEnumValueBuilderString::OnParamOwnerDestroyed()
{
    // The descriptor goes with its owner: nothing to hand over.
    Release(false);
}

void CParamTextEnumValueBuilderString::Release(bool keepConverter)
{
    paramOwnerWatch.Release();
    if (!paramInfo)
        return;
    IParamInfo* info = paramInfo;
    info->GetInfoChangedEvent().RemoveListener(onParamInfoChanged);
    // Cleared so that a later Release, such as the destructor's after Disconnect, returns early.
    paramInfo = nullptr;
    IParamValueToText* installed = info->GetValueToText();
    // A converter that someone else installed stays as it is.
    if (keepConverter && installed && (installed == &enumToText || installed == fallbackValueToText))
        info->SetValueToText(installed->Clone(), 1);
}

} // namespace Velmo::DataModel::Objects
