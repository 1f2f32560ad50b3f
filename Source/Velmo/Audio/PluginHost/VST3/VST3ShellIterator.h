#pragma once

// The audio-module classes of one VST 3 module: CVST3ShellIterator walks them in factory
// order, CVST3PluginIterator hands out a value factory for each, and
// CVST3PluginPropertyValueFactory makes the hosted value of one class. An iterator holds its
// load of the module and the factory from Start until Stop. Runs on the calling thread; not
// copyable.

#include <string>

#include "Platform/VST3/RefCounted.h"
#include "Platform/VST3/VST3Module.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValueFactory.h"
#include "Velmo/Containers/ConstIterator.h"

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
    std::string GetCurrentName() const;

private:
    std::string path;
    Platform::VST3::ModuleHandle module = nullptr;
    Platform::VST3::TPtr<Steinberg::IPluginFactory> factory;
    int currentIndex = -1;
    Steinberg::PClassInfo current{};
};

class CVST3PluginPropertyValueFactory : public PluginHost::IAudioPluginPropertyValueFactory
{
public:
    CVST3PluginPropertyValueFactory(const std::string& name, const std::string& path, const Steinberg::FUID& classId)
        : name(name), path(path), classId(classId)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    // A new value with the class loaded, or null when it does not load.
    PluginHost::IAudioPluginPropertyValue* CreateValue() const override;
    IAudioPluginPropertyValueFactory* Clone() const override { return new CVST3PluginPropertyValueFactory(*this); }
    const Steinberg::FUID& GetClassId() const { return classId; }

private:
    std::string name;
    std::string path;
    Steinberg::FUID classId;
};

class CVST3PluginIterator : public Containers::IConstIterator<PluginHost::IAudioPluginPropertyValueFactory>
{
public:
    explicit CVST3PluginIterator(const std::string& path) : shell(path), current("", path, Steinberg::FUID()) {}
    bool IsAtEnd() const override { return shell.IsDone(); }
    void Stop() override { shell.Stop(); }
    void Begin() override { shell.Start(); }
    void Next() override { shell.Next(); }
    // The factory of the current class (owned by the iterator, valid until it moves).
    const PluginHost::IAudioPluginPropertyValueFactory* Get() const override;

private:
    CVST3ShellIterator shell;
    mutable CVST3PluginPropertyValueFactory current;
};

} // namespace Velmo::Audio::VST3Host
