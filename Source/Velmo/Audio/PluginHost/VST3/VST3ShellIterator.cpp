/*
 * Walks a module's classes by factory index and stops at those whose category is the audio-effect
 * class. Next copies the class info into `current`, which the getters read, so it describes a
 * class only while IsDone is false.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3ShellIterator.h"

#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Text.h"
#include "Platform/VST3/ForeignCalls.h"

VELMO_VST3_FOREIGN_CALLS_BEGIN

namespace Velmo::Audio::VST3Host
{

using namespace Steinberg;

void CVST3ShellIterator::Stop()
{
    // The factory's code lives in the module, so its reference must go before the module is freed.
    factory.Reset();
    if (module)
        Platform::VST3::FreeVST3Module(module);
    module = nullptr;
    currentIndex = -1;
}

void CVST3ShellIterator::Start()
{
    currentIndex = -1;
    if (!module)
        module = Platform::VST3::LoadVST3Module(path.c_str());
    if (!module)
        return;
    if (!factory)
        factory = Platform::VST3::TPtr<IPluginFactory>(Platform::VST3::GetVST3Factory(module));
    if (!factory)
        return;
    Next();
}

// An index of -1 means both not started and done, so a call after the end begins again at class 0.
void CVST3ShellIterator::Next()
{
    const int32 count = factory ? factory->countClasses() : 0;
    for (int32 i = currentIndex + 1; i < count; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) != kResultOk ||
            TextFromBuffer8(info.category, sizeof info.category) != kVstAudioEffectClass)
            continue;
        current = info;
        currentIndex = i;
        return;
    }
    currentIndex = -1;
}

std::string CVST3ShellIterator::GetCurrentName() const { return TextFromBuffer8(current.name, sizeof current.name); }

} // namespace Velmo::Audio::VST3Host

VELMO_VST3_FOREIGN_CALLS_END
