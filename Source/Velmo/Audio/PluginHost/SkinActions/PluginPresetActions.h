#pragma once

// "PluginHost::LoadPluginPreset": loads the preset file a string names into the plug-in
// hosted in a slot, through the plug-in's presets manager; with "sync_path" it keeps the
// string equal to the plug-in's current preset file. Registered with the parameter actions
// (RegisterPluginParameterActionFactories).
//
// Runs on the thread that notifies the model objects (the GUI thread). The plug-in may
// announce a new current preset from any thread: that copy is posted to the model's thread
// invoker, and a post that arrives after the action disconnected does nothing. While
// "sync_path" is set the action holds a reference to the slot's current plug-in, so that it
// can unhook from it even after the slot changed. Not copyable; disconnects itself when
// destroyed.

#include <atomic>
#include <memory>
#include <string>

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Audio::PluginHost
{

class CLoadPluginPresetAction : public AppEngine::CBaseCustomAction
{
public:
    struct SConfig
    {
        std::string propertyId, pathStringId;
        bool syncPath = false;
    };

    explicit CLoadPluginPresetAction(SConfig config);
    ~CLoadPluginPresetAction() override;
    CLoadPluginPresetAction(const CLoadPluginPresetAction&) = delete;
    CLoadPluginPresetAction& operator=(const CLoadPluginPresetAction&) = delete;

    // True when the property and the path string were found. Attaches to the slot's plug-in
    // and copies its current preset path once.
    bool Connect(AppEngine::IAppModelConnect& model) override;
    // Unhooks from the held plug-in and releases it.
    void Disconnect() override;
    // Loads the file the path string names (nothing for an empty text, a slot without
    // plug-in or a plug-in without presets manager). The plug-in reports its own failures.
    void Execute() override;

    // The plug-in held while "sync_path" is set, or null.
    PluginItem* GetHeldPlugin() const { return held; }

private:
    struct SLink;
    class CCopyCommand;

    void Reattach();
    void Unhook();
    void CopyPresetPath();
    void OnPresetChanged();

    SConfig config;
    DataModel::IConstCaptureCustomProperty* property = nullptr;
    DataModel::ICaptureString* path = nullptr;
    PluginItem* held = nullptr;
    std::shared_ptr<SLink> link;
    Core::TCommand<CLoadPluginPresetAction> propertyChanged{this, &CLoadPluginPresetAction::Reattach};
    Core::TCommand<CLoadPluginPresetAction> presetChanged{this, &CLoadPluginPresetAction::OnPresetChanged};
};

class CLoadPluginPresetActionFactory : public AppEngine::CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CLoadPluginPresetActionFactory; }
    // "plugin_property_id", "preset_path_string_id", "sync_path".
    AppEngine::ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

} // namespace Velmo::Audio::PluginHost
