/*
 * Moves a preset path both ways between a string and the presets manager of a slot's plug-in:
 * Execute hands the string's file to the manager, and with sync_path set a preset change copies
 * the manager's current file back. Connect looks up both objects, fills the shared link and hooks
 * the plug-in through Reattach, which runs again on each change of the slot. A preset change posts
 * a command that holds only the link and copies the path when it runs. Disconnect unhooks
 * everything and clears the link, which turns commands still waiting into no-ops.
 */
#include "Velmo/Audio/PluginHost/SkinActions/PluginPresetActions.h"

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginActionRules.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/PresetsManager.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

Plugin::IPresetsManager* PresetsManagerOf(PluginItem* item)
{
    Plugin::IAudioPlugin* plugin = item ? item->GetValue() : nullptr;
    return plugin ? plugin->GetPresetsManager() : nullptr;
}

} // namespace

// What a posted copy reaches: the action while it is connected, and the invoker to post to.
// Shared by the action and its posts, so that a post that runs late finds it cleared.
struct CLoadPluginPresetAction::SLink
{
    std::atomic<CLoadPluginPresetAction*> action{nullptr};
    std::atomic<System::IThreadInvoker*> invoker{nullptr};
};

class CLoadPluginPresetAction::CCopyCommand : public Core::ICommand
{
public:
    explicit CCopyCommand(std::shared_ptr<SLink> link) : link(std::move(link)) {}
    void Execute() override
    {
        if (CLoadPluginPresetAction* action = link->action.load())
            action->CopyPresetPath();
    }

private:
    std::shared_ptr<SLink> link;
};

CLoadPluginPresetAction::CLoadPluginPresetAction(SConfig config)
    : config(std::move(config)), link(std::make_shared<SLink>())
{
}

CLoadPluginPresetAction::~CLoadPluginPresetAction() { Disconnect(); }

bool CLoadPluginPresetAction::Connect(AppEngine::IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    property = AppEngine::GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId.c_str(), log,
                                                                                "custom property");
    path = AppEngine::GetObjectById<DataModel::ICaptureString>(model, config.pathStringId.c_str(), log, "string");
    // The link is filled before any listener is added, because a preset change can arrive as soon
    // as Reattach has hooked the plug-in, and without an invoker it would be dropped.
    link->invoker = model.GetThreadInvoker();
    link->action = this;
    if (property)
        property->GetValueChangedEvent().AddListener(propertyChanged);
    Reattach();
    CopyPresetPath();
    return property && path;
}

void CLoadPluginPresetAction::Disconnect()
{
    if (property)
        property->GetValueChangedEvent().RemoveListener(propertyChanged);
    Unhook();
    // The link itself outlives this call as long as a posted command shares it; clearing the
    // pointer is what stops such a command from reaching the action.
    link->action = nullptr;
    link->invoker = nullptr;
    property = nullptr;
    path = nullptr;
}

void CLoadPluginPresetAction::Execute()
{
    if (!property || !path)
        return;
    const char* text = path->GetValue();
    if (!text || !*text)
        return;
    // A copy of the text is passed on, so the load does not depend on a buffer of the string
    // object that a new value could replace.
    const std::string file = text;
    Plugin::IAudioPlugin* plugin = GetHostedPlugin(property);
    if (Plugin::IPresetsManager* presets = plugin ? plugin->GetPresetsManager() : nullptr)
        presets->LoadPreset(file.c_str(), nullptr);
}

void CLoadPluginPresetAction::Reattach()
{
    if (!config.syncPath || !property)
        return;
    const auto* value = static_cast<const IAudioPluginPropertyValue*>(
        property->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId));
    PluginItem* current = value ? value->GetPlugin() : nullptr;
    // A change notice for the same plug-in item leaves the hook alone, so the listener is not
    // added twice.
    if (current == held)
        return;
    Unhook();
    if (!current)
        return;
    current->AddRef();
    held = current;
    if (Plugin::IPresetsManager* presets = PresetsManagerOf(held))
        presets->GetPresetsChangedEvent().AddListener(presetChanged);
}

void CLoadPluginPresetAction::Unhook()
{
    if (!held)
        return;
    if (Plugin::IPresetsManager* presets = PresetsManagerOf(held))
        presets->GetPresetsChangedEvent().RemoveListener(presetChanged);
    // The listener is already removed and the member cleared before the reference is given up, so
    // whatever the release sets off finds no held plug-in.
    PluginItem* released = held;
    held = nullptr;
    released->Release();
}

void CLoadPluginPresetAction::CopyPresetPath()
{
    // Without sync_path nothing is ever held, so this returns here and the string keeps its text.
    Plugin::IPresetsManager* presets = PresetsManagerOf(held);
    if (!presets || !path)
        return;
    // The manager returns an array that the caller has to free with delete[]; a null result
    // becomes an empty path.
    const std::unique_ptr<char[]> current(presets->GetCurrentPresetFilePath());
    path->SetValue(current ? current.get() : "");
}

// May run on any thread the plug-in uses.
void CLoadPluginPresetAction::OnPresetChanged()
{
    if (!config.syncPath)
        return;
    System::IThreadInvoker* invoker = link->invoker.load();
    if (!invoker)
        return;
    auto* command = new CCopyCommand(link);
    // When the invoker refuses the command it is still owned here and must be deleted.
    if (!invoker->InvokeAsync(command, 1))
        delete command;
}

AppEngine::ICustomAction* CLoadPluginPresetActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    using AppEngine::ModelAttributes::ERead;
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kPathStringId{"preset_path_string_id", ERead::kText};
    constexpr AppEngine::ModelAttributes::SAttributeRule kSyncPath{"sync_path", ERead::kOnWhenTrue};
    CLoadPluginPresetAction::SConfig config;
    config.propertyId = ReadString(attributes, PluginActionRules::kPluginPropertyId);
    config.pathStringId = ReadString(attributes, kPathStringId);
    config.syncPath = AppEngine::ModelAttributes::ReadAttribute(attributes, kSyncPath).flag;
    return new CLoadPluginPresetAction(std::move(config));
}

} // namespace Velmo::Audio::PluginHost
