#pragma once

// What the VST 2 and VST 3 plug-in lists share: a value factory for one plug-in of a module
// (its name, the module path and the key that picks the plug-in inside the module: a unique
// ID, a class id), and the iterator that walks a module's plug-ins through a format's shell
// iterator and hands out the factory of each. The shell iterator gives Start, Next, Stop,
// IsDone, GetPath, GetCurrentName and GetCurrentKey.

#include <memory>
#include <string>

#include "Velmo/Audio/PluginHost/AudioPluginPropertyValueFactory.h"
#include "Velmo/Containers/ConstIterator.h"

namespace Velmo::Audio::PluginHost
{

// `TValue` loads with LoadPlugin(path, key).
template <class TValue, class TKey>
class TModulePluginValueFactory : public IAudioPluginPropertyValueFactory
{
public:
    TModulePluginValueFactory(const std::string& name, const std::string& path, const TKey& key)
        : name(name), path(path), key(key)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    // A new value with the plug-in loaded, or null when it does not load.
    IAudioPluginPropertyValue* CreateValue() const override
    {
        auto value = std::make_unique<TValue>();
        if (!value->LoadPlugin(path, key))
            return nullptr;
        return value.release();
    }
    const std::string& GetPath() const { return path; }
    const TKey& GetKey() const { return key; }

private:
    std::string name;
    std::string path;
    TKey key;
};

template <class TShell, class TFactory>
class TModulePluginIterator : public Containers::IConstIterator<IAudioPluginPropertyValueFactory>
{
public:
    explicit TModulePluginIterator(const std::string& path) : shell(path), current(TFactory::None(path)) {}

    bool IsAtEnd() const override { return shell.IsDone(); }
    void Stop() override { shell.Stop(); }
    void Begin() override { shell.Start(); }
    void Next() override { shell.Next(); }
    // The factory of the current plug-in (owned by the iterator, valid until it moves).
    const IAudioPluginPropertyValueFactory* Get() const override
    {
        if (shell.IsDone())
            return nullptr;
        current = TFactory(shell.GetCurrentName(), shell.GetPath(), shell.GetCurrentKey());
        return &current;
    }

private:
    TShell shell;
    mutable TFactory current;
};

} // namespace Velmo::Audio::PluginHost
