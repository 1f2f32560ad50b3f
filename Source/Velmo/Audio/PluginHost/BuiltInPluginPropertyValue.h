#pragma once

// A hosted plug-in of this framework, created through the object factory registry from its
// class id. Besides the base's settings it keeps the plug-in's class id and name and, while
// no instance can hold it, the plug-in's state as XML text ("parked"), so that a slot whose
// plug-in is missing here is saved back unchanged. A clone shares the running instance.
// No lock: one thread at a time (see the base for the shared holders).

#include <memory>
#include <string>

#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::Audio::PluginHost
{

class CBuiltInPluginPropertyValue : public CAudioPluginPropertyValue
{
public:
    static constexpr char ClassId[] = "{3E2902C6-FFDD-448D-8848-B2BE23C77690}";
    // Longest class id accepted from a stream.
    static constexpr size_t MaxPluginIDLength = 256;

    CBuiltInPluginPropertyValue();
    CBuiltInPluginPropertyValue(const CBuiltInPluginPropertyValue& other);
    ~CBuiltInPluginPropertyValue() override;

    Core::CCharString GetPluginName() const override;

    IDynamicPropertyValue* Clone() const override { return new CBuiltInPluginPropertyValue(*this); }
    // Equal where the base says so, the plug-in ids match and so do any parked states.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return ClassId; }
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // Preferences are not used by built-in plug-ins.
    void ConnectPreferences(const Runtime::INamedObjectsFactory* preferences) override {}
    void DisconnectPreferences(const Runtime::INamedObjectsFactory* preferences) override {}
    // Takes "AudioInitConfig" and the read-only "host_controller_locked" param of the slot.
    void Connect(const Runtime::INamedObjectsFactory* metadata) override;
    void Disconnect() override;

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Creates an instance of class `pluginID` and installs it; false when the class cannot be
    // created (the id and any parked state are kept).
    bool LoadPlugin(const char* pluginID);
    // Installs `plugin` (owned from now on) under `pluginID`; null parks the current
    // instance's state and drops the instance.
    void SetPlugin(Plugin::IAudioPlugin* plugin, const char* pluginID);
    // Parks the current state, creates a fresh instance and hands it the state.
    bool ReloadPlugin();

    const std::string& GetPluginID() const { return pluginID; }
    // The stream key of the state of plug-in class `pluginID`.
    static std::string StateKey(const std::string& pluginID);

protected:
    void OnOversamplingChanged(double ratio, int quality) override { ReloadPlugin(); }

private:
    using LockItem = Core::IRefCountItem<DataModel::IConstCaptureParam&>;

    bool LoadPlugin(const std::string& id, bool reload);
    // True when the instance is the plug-in's own view of itself (a "self_plugin" value).
    bool HoldsSelfView() const;
    // The instance's state as XML text; false when it cannot be produced.
    bool WriteInstanceState(std::string& text) const;
    bool ApplyState(const char* text, const Containers::IConstNamedAttributes* context);
    void ReleaseLock();

    std::string pluginName;
    std::string pluginID;
    std::unique_ptr<std::string> parkedState;
    LockItem* hostControllerLock = nullptr;
};

} // namespace Velmo::Audio::PluginHost
