// The module's exported entry points, called by a host after dlopen.

#include <atomic>

#include "Common/VelmoExt/AAXPlugin/AAXEffectDescription.h"
#include "Module/ModuleEntry.h"

namespace
{
std::atomic<int> startups{0};
} // namespace

extern "C" {

AAX_Result ACFRegisterPlugin(AAX_ICollection* collection)
{
    return VelmoExt::AAXPlugin::GetEffectDescriptions(collection);
}

// Components are described through ACFRegisterPlugin only.
AAX_Result ACFRegisterComponent(AAX_ICollection*) { return AAX_ERROR_UNIMPLEMENTED; }

// No class factories beside the description.
AAX_Result ACFGetClassFactory(const char*, void** factory)
{
    if (factory)
        *factory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFCanUnloadNow() { return startups.load() == 0 ? AAX_SUCCESS : 1; }

AAX_Result ACFStartup()
{
    startups.fetch_add(1);
    return AAX_SUCCESS;
}

AAX_Result ACFShutdown()
{
    if (startups.load() > 0)
        startups.fetch_sub(1);
    return AAX_SUCCESS;
}

AAX_Result ACFGetSDKVersion(uint64_t* version)
{
    if (!version)
        return AAX_ERROR_NULL_OBJECT;
    *version = QXGainhallSDKVersion;
    return AAX_SUCCESS;
}

} // extern "C"
