#pragma once

// The plug-ins a VST 2 module contains: one for an ordinary module, one per sub-plug-in for
// a shell. CVSTShellIterator walks them by ID and name; CVSTPluginIterator (the shared
// module iterator) hands out a value factory for each. An iterator holds its module from Begin until Stop (and, for a
// shell, the shell's effect, never opened). Runs on the calling thread; not copyable.

#include <memory>
#include <string>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/PluginHost/ModulePluginIterator.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginPropertyValue.h"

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

    int GetCurrentKey() const { return currentID; }
    const std::string& GetCurrentName() const { return currentName; }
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
class CVSTPluginPropertyValueFactory : public PluginHost::TModulePluginValueFactory<CVSTPluginPropertyValue, int>
{
public:
    using TModulePluginValueFactory::TModulePluginValueFactory;
    static CVSTPluginPropertyValueFactory None(const std::string& path) { return {"", path, -1}; }
    // Null for the ID -1 (the end of a shell's list; other negative IDs are valid
    // sub-plug-ins of shells) or when the plug-in does not load.
    PluginHost::IAudioPluginPropertyValue* CreateValue() const override;
    IAudioPluginPropertyValueFactory* Clone() const override { return new CVSTPluginPropertyValueFactory(*this); }
    int GetUniqueID() const { return GetKey(); }
};

using CVSTPluginIterator = PluginHost::TModulePluginIterator<CVSTShellIterator, CVSTPluginPropertyValueFactory>;

} // namespace Velmo::Audio::VSTHost
