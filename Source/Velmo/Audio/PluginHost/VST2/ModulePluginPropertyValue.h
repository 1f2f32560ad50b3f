#pragma once

// What the VST 2 and VST 3 slot values share: a hosted plug-in from a module file as the value
// of a custom property. It keeps the module path, the plug-in's name, the editor's auto-scale
// switch and, while no plug-in holds it, the plug-in state (so that a slot whose module is
// missing is saved back unchanged); it installs a loaded plug-in (set up as requested, the
// kept state handed over), and it writes and reads the stored slot. A format says how its
// plug-in is picked inside the module (its key), how it loads and where its modules live.
//
// Stored paths are relative to the first of the format's folders that holds them, use '/'
// and carry no extension; a stored path is loaded only from inside those folders or a folder
// the user chose in this run. Loading, saving and restoring run on the thread that drives
// the model.

#include <memory>
#include <string>

#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/PluginEditorScaling.h"
#include "Velmo/Audio/PluginHost/PluginStateData.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"

namespace Velmo::Audio::PluginHost
{

class CModulePluginPropertyValue : public CAudioPluginPropertyValue, public virtual IPluginEditorScaling
{
public:
    ~CModulePluginPropertyValue() override;

    // The installed plug-in's name, else the stored one, else the module's file title.
    Core::CCharString GetPluginName() const override;
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // Reloads the plug-in (the editor is made again) when the switch changes.
    void SetAutoScale(bool value) override;
    bool GetAutoScale() const override { return autoScale; }

    // Writes the base's keys, "type", "path", the key ("pluginID"), "savedState", the state
    // under the state key (the plug-in's, else the kept one), "pluginName" and
    // "autoScaleEditor"; false when the plug-in did not give its state (what was written is
    // then incomplete).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads the slot; a changed module or key loads the plug-in (a missing module is looked
    // for under the folders; a stored path outside them is not loaded), then the state goes to
    // the plug-in or is kept.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Keeps the state, loads the module again and hands the new plug-in the state.
    virtual bool ReloadPlugin() = 0;

    const std::string& GetModulePath() const { return modulePath; }

protected:
    // `format` names the plug-ins in log messages ("VST", "VST3"); `type` is the stored
    // "type"; `extension` the module files' extension.
    CModulePluginPropertyValue(const char* format, const char* type, const char* extension);
    // Shares the plug-in; copies the kept state.
    CModulePluginPropertyValue(const CModulePluginPropertyValue& other);

    void OnOversamplingChanged(double, int) override { ReloadPlugin(); }

    // The installed plug-in itself (inside the oversampling wrapper when there is one).
    Plugin::IAudioPlugin* GetInstalledPlugin() const;
    bool SameModuleAs(const CModulePluginPropertyValue& other) const
    {
        return modulePath == other.modulePath && autoScale == other.autoScale;
    }

    // Before the plug-in goes: the state of `current` (the plug-in of the same key, or null)
    // becomes the kept state. Written aside first: a failed write keeps the previous one.
    void KeepState(Plugin::IAudioPlugin* current);
    // Installs `plugin` (owned from now on) from the module at `path`: set up as requested,
    // given the kept state, which is dropped.
    void InstallPlugin(Plugin::IAudioPlugin* plugin, const std::string& path);
    // Drops the plug-in (its state was kept first when wanted) and takes `path`.
    void DropPlugin(const std::string& path);
    void DropKeptState() { keptState.reset(); }
    void ForgetPluginName() { pluginName.clear(); }
    // The user pointed at the module at `path`: its folder may serve stored paths from now on.
    static void AllowFolderOf(const std::string& path);

    // The format's part.
    virtual std::unique_ptr<CPluginStateData> NewStateData() const = 0;
    virtual VSTHost::SearchRoots GetRoots() const = 0;
    virtual std::string StateKeyOfCurrent() const = 0;
    virtual void WriteKey(Serialization::IWriteDataStream& stream) const = 0;
    // Reads "pluginID" as the pending key (partial reads start from the current one); false
    // when absent. `valid` is cleared for a malformed one.
    virtual bool ReadKey(const Serialization::IReadDataStream& stream, bool* valid) = 0;
    virtual bool PendingKeyDiffers() const = 0;
    // A full read needs the key too.
    virtual bool KeyRequired() const = 0;
    // Where a module that is not at `path` went, or "".
    virtual std::string FindMovedModule(const std::string& path, const VSTHost::SearchRoots& roots) const = 0;
    // Loads the pending key from `path` (when `allowed`), as LoadPlugin does.
    virtual void LoadPending(const std::string& path, bool allowed) = 0;

    std::string modulePath;
    std::string pluginName;
    std::unique_ptr<CPluginStateData> keptState;
    bool autoScale = false;

private:
    const char* format;
    const char* type;
    const char* extension;
};

} // namespace Velmo::Audio::PluginHost
