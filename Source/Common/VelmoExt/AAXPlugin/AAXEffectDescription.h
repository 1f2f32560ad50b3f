#pragma once

// The module's description entry: one effect with its names, category, creation callbacks,
// properties, page-table files and one algorithm component per (I/O configuration, stem
// variant) the core and the host support. Runs on the registering host thread; keeps no state.

#include <string>

#include "Platform/AAX/AAXInterfaces.h"

namespace Velmo::Audio::DSP
{
class IConstFilterProductInfo;
}

namespace VelmoExt::AAXPlugin
{

AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
// The five name lines (full name to 31 characters, short name to 16, 12, 8 and 4), joined
// by "\n".
std::string MakeNameList(const Velmo::Audio::DSP::IConstFilterProductInfo& product);
// AAX category bits of a framework filter type.
uint32_t GetCategoryForFilterType(int type);
// The native process procedure registered in every component.
void AAXPluginAlgorithmCallback(void* const instancesBegin[], const void* instancesEnd);

} // namespace VelmoExt::AAXPlugin
