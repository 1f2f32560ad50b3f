#pragma once

// The audio-module classes of one VST 3 module: CVST3ShellIterator walks them in factory
// order, CVST3PluginIterator (the shared module iterator) hands out a value factory for each, and
// CVST3PluginPropertyValueFactory makes the hosted value of one class. An iterator holds its
// load of the module and the factory from Start until Stop. Runs on the calling thread; not
// copyable.

#include <string>

#include "Platform/VST3/RefCounted.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/ModulePluginIterator.h"
#include "Velmo/Audio/PluginHost/VST3/VST3PluginPropertyValue.h"

namespace Velmo::Audio::VST3Host
{

class CVST3ShellIterator
{
public:
    explicit CVST3ShellIterator(const std::string& path) : path(path) {}
    CVST3ShellIterator(const CVST3ShellIterator&) = delete;
    CVST3ShellIterator& operator=(const CVST3ShellIterator&) = delete;
    ~CVST3ShellIterator() { Stop(); }

    bool IsDone() const { return currentIndex == -1; }
    // Releases the factory and the module load.
    void Stop();
    // Loads the module when needed and goes to its first audio-module class; done at once
    // when the module cannot be loaded, refuses to start or has no factory.
    void Start();
    void Next();

    const std::string& GetPath() const { return path; }
    Steinberg::FUID GetCurrentClassId() const { return Steinberg::FUID(current.cid); }
    Steinberg::FUID GetCurrentKey() const { return GetCurrentClassId(); }
    std::string GetCurrentName() const;

private:
    std::string path;
    Platform::VST3::ModuleHandle module = nullptr;
    Platform::VST3::TPtr<Steinberg::IPluginFactory> factory;
    int currentIndex = -1;
    Steinberg::PClassInfo current{};
};

class CVST3PluginPropertyValueFactory
    : public PluginHost::TModulePluginValueFactory<CVST3PluginPropertyValue, Steinberg::FUID>
{
public:
    using TModulePluginValueFactory::TModulePluginValueFactory;
    static CVST3PluginPropertyValueFactory None(const std::string& path) { return {"", path, Steinberg::FUID()}; }
    IAudioPluginPropertyValueFactory* Clone() const override { return new CVST3PluginPropertyValueFactory(*this); }
    const Steinberg::FUID& GetClassId() const { return GetKey(); }
};

using CVST3PluginIterator = PluginHost::TModulePluginIterator<CVST3ShellIterator, CVST3PluginPropertyValueFactory>;

} // namespace Velmo::Audio::VST3Host
