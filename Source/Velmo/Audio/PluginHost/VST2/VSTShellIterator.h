#pragma once

// The plug-ins a VST 2 module contains: one for an ordinary module, one per sub-plug-in for
// a shell. CVSTShellIterator walks them by ID and name; CVSTPluginIterator hands out a
// value factory for each. An iterator holds its module from Begin until Stop (and, for a
// shell, the shell's effect, never opened). Runs on the calling thread; not copyable.

#include <memory>
#include <string>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValueFactory.h"
#include "Velmo/Containers/ConstIterator.h"

namespace Velmo::Audio::VSTHost
{

class CVSTShellIterator
{
public:
    explicit CVSTShellIterator(const std::string& path) : path(path) {}
    CVSTShellIterator(const CVSTShellIterator&) = delete;
    CVSTShellIterator& operator=(const CVSTShellIterator&) = delete;
    ~CVSTShellIterator() { Stop(); }

    bool IsDone() const { return currentID == -1; }
    void Stop();
    // Loads the module when needed and goes to its first plug-in; done at once when the
    // module, its entry point or its effect is missing, or a shell lists nothing.
    void Start();
    void Next();

    int GetCurrentID() const { return currentID; }
    const std::string& GetCurrentName() const { return currentName; }
    bool IsShell() const { return shell; }
    const std::string& GetPath() const { return path; }

private:
    void CloseEffect();

    std::string path;
    void* module = nullptr;
    Platform::VST2::AEffect* effect = nullptr;
    bool shell = false;
    int currentID = -1;
    std::string currentName;
};

// Creates the VST 2 value of one plug-in of a module.
class CVSTPluginPropertyValueFactory : public PluginHost::IAudioPluginPropertyValueFactory
{
public:
    CVSTPluginPropertyValueFactory(const std::string& name, const std::string& path, int uniqueID)
        : name(name), path(path), uniqueID(uniqueID)
    {
    }
    const char* GetName() const override { return name.c_str(); }
    // Null for a negative ID or when the plug-in does not load.
    PluginHost::IAudioPluginPropertyValue* CreateValue() const override;
    IAudioPluginPropertyValueFactory* Clone() const override { return new CVSTPluginPropertyValueFactory(*this); }
    int GetUniqueID() const { return uniqueID; }

private:
    std::string name;
    std::string path;
    int uniqueID;
};

class CVSTPluginIterator : public Containers::IConstIterator<PluginHost::IAudioPluginPropertyValueFactory>
{
public:
    explicit CVSTPluginIterator(const std::string& path) : shell(path), current("", path, -1) {}

    bool IsAtEnd() const override { return shell.IsDone(); }
    void Stop() override { shell.Stop(); }
    void Begin() override { shell.Start(); }
    void Next() override { shell.Next(); }
    // The factory of the current plug-in (valid until the iterator moves).
    const PluginHost::IAudioPluginPropertyValueFactory* Get() const override;

private:
    CVSTShellIterator shell;
    mutable CVSTPluginPropertyValueFactory current;
};

} // namespace Velmo::Audio::VSTHost
