/*
 * Presents one framework parameter to the host as an AAX parameter, with its default, taper and
 * value text taken from the framework side through the adapter. Values are kept in normalised
 * form; those arriving through the two update methods are stored and then passed on to the
 * adapter. The full name and its short names change together under one lock, which the name
 * readers take as well.
 */
#include "Common/VelmoExt/AAXPlugin/AAXPluginParameter.h"

#include <cmath>

#include "Common/VelmoExt/AAXPlugin/AAXCustomTaperDelegate.h"
#include "Common/VelmoExt/AAXPlugin/AAXPluginDisplayDelegate.h"
#include "Velmo/CoreUtilities/AbbreviateName.h"

namespace VelmoExt::AAXPlugin
{

namespace
{
std::string AbbreviatedName(const std::string& text, int length)
{
    Velmo::Core::TNCDynamicVector<char, Velmo::Core::CExpGrowthStrategy> out;
    Velmo::CoreUtilities::AbbreviateName(out, text.c_str(), length, true);
    return out.GetCString();
}
} // namespace

int32_t CAAXPluginParameter::StepsForType(int type, double min, double max)
{
    switch (type)
    {
    case 0:
    case 3:
        return 2;
    case 1:
        // One step per whole value with both ends counted; the added 0.5 makes the cast round to
        // nearest. A range of 0 to 10 gives 11.5, cut to 11 steps.
        return int32_t(std::fabs(max - min) + 1.0 + 0.5);
    default:
        return 1024;
    }
}

CAAXPluginParameter::CAAXPluginParameter(IAAXParameterOwner& adapter,
                                         const Velmo::Audio::Plugin::IMIDICCSetting* setting, const char* prefix)
    : AAX_CParameter<double>(adapter.GetIdentifier(), "", adapter.GetFrameworkParameter().GetInfo().GetDefault(),
                             CAAXCustomTaperDelegate(adapter.GetFrameworkParameter(), setting),
                             CAAXPluginDisplayDelegate(adapter.GetFrameworkParameter().GetInfo().GetValueToText(),
                                                       adapter.GetFrameworkParameter().GetInfo().GetUnit()),
                             true),
      adapter(adapter)
{
    const auto& info = adapter.GetFrameworkParameter().GetInfo();
    adapter.LinkParameter(this);
    SetValue(info.GetDefault());
    // A count of 0 keeps the default count.
    SetNumberOfSteps(StepsForType(info.GetType(), info.GetMin(), info.GetMax()));
    // Only type 2 is continuous. Any other type is discrete, even one that got the default of 1024
    // steps.
    SetType(info.GetType() == 2 ? AAX_eParameterType_Continuous : AAX_eParameterType_Discrete);
    SetNames(info.GetName(), prefix);
}

std::string CAAXPluginParameter::Name() const
{
    // The copy is made while the lock is held, so a rename cannot alter the string the caller
    // receives.
    std::lock_guard<std::mutex> lock(nameLock);
    return name;
}

std::string CAAXPluginParameter::ShortenedName(int32_t maxChars) const
{
    std::lock_guard<std::mutex> lock(nameLock);
    return AAX_CParameter<double>::ShortenedName(maxChars);
}

void CAAXPluginParameter::UpdateNormalizedValue(double normalized)
{
    AAX_CParameter<double>::UpdateNormalizedValue(normalized);
    adapter.OnHostValue(normalized);
}

void CAAXPluginParameter::UpdateNormalizedValueQuietly(double normalized)
{
    // UpdateNormalizedValue without the host's part; the delegate pointer itself is left
    // alone, since other threads read it.
    this->normalized.store(normalized, std::memory_order_relaxed);
    adapter.OnHostValue(normalized);
}

void CAAXPluginParameter::SetNames(const char* newName, const char* prefix)
{
    const std::string base = newName ? newName : "";
    const std::string text = std::string(prefix ? prefix : "") + base;
    std::lock_guard<std::mutex> lock(nameLock);
    // The flag matters on the first call: the name starts out empty, so an empty new name would
    // otherwise match and leave the short names unmade.
    if (text == name && hasShortNames)
        return;
    name = text;
    // The prefix counts towards the 16 characters, so "OUT:" uses four of them. The two shortest
    // forms leave it out to keep room for the name itself.
    const std::string names[3] = {AbbreviatedName(text, 16), AbbreviatedName(base, 8), AbbreviatedName(base, 4)};
    if (!hasShortNames)
    {
        for (const std::string& shortName : names)
            shortNames.push_back(shortName);
        hasShortNames = true;
        return;
    }
    // The 16-, 8- and 4-character entries are overwritten in place.
    for (size_t i = 0; i < 3 && i < shortNames.size(); ++i)
        shortNames[i] = names[i];
}

void CAAXPluginParameter::InitValueAndDefault(double value)
{
    // Written straight to the stored value, because going through UpdateNormalizedValue would send
    // the adapter a value that EffectInit has just read from it.
    normalized.store(taper->RealToNormalized(value), std::memory_order_relaxed);
    SetDefaultValue(value);
}

} // namespace VelmoExt::AAXPlugin
