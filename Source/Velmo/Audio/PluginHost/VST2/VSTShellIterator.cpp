/*
 * Lists the plug-ins of one module by creating its effect and asking it. An ordinary module is
 * opened briefly for its name and yields the single key 0; a shell's effect stays alive so that
 * Next can ask it for one sub-plug-in after another.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTShellIterator.h"

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTHostCallback.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST2/VSTText.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

void CVSTShellIterator::CloseEffect()
{
    if (effect)
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.f);
    effect = nullptr;
}

void CVSTShellIterator::Stop()
{
    // The effect's code lives in the module, so the effect is closed before the module is freed.
    CloseEffect();
    FreeModule(module);
    module = nullptr;
    currentID = -1;
}

void CVSTShellIterator::Start()
{
    currentID = -1;
    shell = false;
    if (!module)
        module = path.empty() || path[0] != '/' ? nullptr : LoadModule(path.c_str());
    if (!module)
        return;
    VSTPluginMainProc entry = FindEntryPoint(module);
    if (!entry)
        return;
    // A repeated Start keeps the loaded module but must drop the effect of the earlier walk before
    // creating another.
    CloseEffect();
    AEffect* created = CallEntryPoint(entry, 0);
    if (!created || created->magic != kEffectMagic || !created->dispatcher)
        return;
    effect = created;
    effect->resvd1 = 0;
    effect->resvd2 = 0;
    shell = effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.f) == kPlugCategShell;
    if (shell)
    {
        Next();
        return;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.f);
    char buffer[256] = {};
    effect->dispatcher(effect, effGetEffectName, 0, 0, buffer, 0.f);
    currentName = PluginText(buffer, sizeof buffer);
    if (currentName.empty())
        currentName = FileTitle(path);
    // The effect is closed right after this, so the following Next finds none and ends the walk.
    currentID = 0;
    CloseEffect();
}

void CVSTShellIterator::Next()
{
    if (shell && effect)
    {
        char buffer[128] = {};
        // A shell answers 0 when its list is exhausted.
        const VstIntPtr id = effect->dispatcher(effect, effShellGetNextPlugin, 0, 0, buffer, 0.f);
        if (id != 0)
        {
            currentID = int(id);
            currentName = PluginText(buffer, sizeof buffer);
            return;
        }
    }
    currentID = -1;
}

PluginHost::IAudioPluginPropertyValue* CVSTPluginPropertyValueFactory::CreateValue() const
{
    return GetKey() == -1 ? nullptr : TModulePluginValueFactory::CreateValue();
}

} // namespace Velmo::Audio::VSTHost
