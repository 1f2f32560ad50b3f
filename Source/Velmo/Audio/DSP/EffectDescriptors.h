#pragma once

// The product descriptors of the system's filters: every built-in effect, the mixer's own
// filters and the plug-in product. An effect class builds its function-local static
// descriptor from its row:
//     static const CFilterProductInfo info = MakeEffectProductInfo("Gain");

#include "Velmo/Audio/DSP/FilterProductInfo.h"

namespace Velmo::Audio::DSP
{

struct SEffectDescriptor
{
    const char* name;
    const char* version;
    const char* description;
    int category;
    const char* shortName;
    const char* copyright;
};

extern const char EffectsVendor[];
extern const SEffectDescriptor EffectDescriptors[];
extern const int EffectDescriptorsCount;

// The row of that exact name, or null.
const SEffectDescriptor* FindEffectDescriptor(const char* name);
// The descriptor of the named row (vendor "Ostrand Audio"). An unknown name gives a
// descriptor with that name, no version, no copyright and category 13.
CFilterProductInfo MakeEffectProductInfo(const char* name);

} // namespace Velmo::Audio::DSP
