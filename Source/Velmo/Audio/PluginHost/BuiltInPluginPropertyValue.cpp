/*
 * Fills a plug-in slot from a class id and carries the plug-in's state between the running
 * instance, the parked text and the data stream. Loading, reloading and reading a changed id go
 * through SetPlugin, which drops the old instance, installs the new one and gives it whatever text
 * is parked. DeSerialize must settle the id first, because both the state's stream key and the
 * object that receives the state depend on it.
 */
#include "Velmo/Audio/PluginHost/BuiltInPluginPropertyValue.h"

#include <cstring>
#include <limits>

#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioPluginCoreWrapper.h"
#include "Velmo/Audio/Plugin/SelfPluginValue.h"
#include "Velmo/Audio/PluginHost/AudioPluginWrapper.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/Base64.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"
#include "Velmo/Serialization/XmlDataObject.h"

// Stored built-in plug-in values are recreated from their class id, as either interface.
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::PluginHost::CBuiltInPluginPropertyValue,
                                               Velmo::Audio::PluginHost::IAudioPluginPropertyValue>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Audio::PluginHost::CBuiltInPluginPropertyValue,
                                               Velmo::DataModel::Objects::IDynamicPropertyValue>;

namespace Velmo::Audio::PluginHost
{

using Plugin::IAudioPlugin;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

constexpr char StateRoot[] = "Root";
constexpr char BuiltinType[] = "Builtin";
// Used twice: Connect asks the metadata for an object of this name, and ApplyState sets an
// attribute of this name for the plug-in that reads its state.
constexpr char HostControllerLocked[] = "host_controller_locked";

using LockHolder = Core::MTRefCountItem<DataModel::IConstCaptureParam&, Core::OwnedPtr<DataModel::IConstCaptureParam>>;

// A string read from a stream, freed with the reader.
struct CStreamText
{
    CStreamText() = default;
    CStreamText(const CStreamText&) = delete;
    CStreamText& operator=(const CStreamText&) = delete;
    ~CStreamText() { delete[] text; }
    char* text = nullptr;
};

DataModel::Objects::IDynamicPropertyValue* MakeBuiltInSelfPluginValue(IAudioPlugin* plugin, const char* pluginID)
{
    auto* value = new CBuiltInPluginPropertyValue;
    value->SetPlugin(plugin, pluginID);
    return value;
}

// Plug-ins hold themselves in their "self_plugin" custom properties as built-in plug-in values.
[[maybe_unused]] const bool builtInSelfPluginValueMaker =
    (Plugin::SetSelfPluginValueMaker(MakeBuiltInSelfPluginValue), true);

} // namespace

CBuiltInPluginPropertyValue::CBuiltInPluginPropertyValue() = default;

// Looks through the oversampling wrapper first, since the last cast must test the plug-in itself.
// Without an instance both casts give null and the answer is false.
bool CBuiltInPluginPropertyValue::HoldsSelfView() const
{
    const IAudioPlugin* instance = GetPluginObject();
    if (const auto* wrapper = dynamic_cast<const CAudioPluginWrapper*>(instance))
        instance = wrapper->GetInnerPlugin();
    return dynamic_cast<const Plugin::CAudioPluginCoreWrapper*>(instance) != nullptr;
}

// The parked text is duplicated, so later changes to one value's text leave the other alone. The
// lock holder is shared instead, and the extra reference taken here is the one this copy's
// ReleaseLock gives back.
CBuiltInPluginPropertyValue::CBuiltInPluginPropertyValue(const CBuiltInPluginPropertyValue& other)
    : CAudioPluginPropertyValue(other), pluginName(other.pluginName), pluginID(other.pluginID),
      parkedState(other.parkedState ? std::make_unique<std::string>(*other.parkedState) : nullptr),
      hostControllerLock(other.hostControllerLock)
{
    if (hostControllerLock)
        hostControllerLock->AddRef();
}

CBuiltInPluginPropertyValue::~CBuiltInPluginPropertyValue() { ReleaseLock(); }

void CBuiltInPluginPropertyValue::ReleaseLock()
{
    if (hostControllerLock)
        hostControllerLock->Release();
    // Connect, Disconnect and the destructor all come through here; clearing the pointer keeps a
    // second call from releasing the same reference again.
    hostControllerLock = nullptr;
}

Core::CCharString CBuiltInPluginPropertyValue::GetPluginName() const
{
    if (IAudioPlugin* instance = GetPluginObject())
    {
        const char* name = instance->GetProductInfo().GetName();
        return Core::CCharString(name ? name : "");
    }
    return Core::CCharString(pluginName.c_str());
}

bool CBuiltInPluginPropertyValue::IsEqual(const IDynamicPropertyValue& other) const
{
    if (!CAudioPluginPropertyValue::IsEqual(other))
        return false;
    const auto* same = static_cast<const CBuiltInPluginPropertyValue*>(other.GetInterface(ClassId));
    if (!same || same->pluginID != pluginID)
        return false;
    // Without an instance the state is the parked one.
    if (!parkedState || !same->parkedState)
        return !parkedState && !same->parkedState;
    return *parkedState == *same->parkedState;
}

const void* CBuiltInPluginPropertyValue::GetInterface(const char* interfaceId) const
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

void* CBuiltInPluginPropertyValue::GetInterface(const char* interfaceId)
{
    if (Runtime::Detail::SameId(interfaceId, ClassId))
        return this;
    return CAudioPluginPropertyValue::GetInterface(interfaceId);
}

void CBuiltInPluginPropertyValue::Connect(const Runtime::INamedObjectsFactory* metadata)
{
    TakeAudioInitConfig(metadata);
    // A repeated Connect must give back the earlier holder before taking a new one. Null metadata
    // leaves the value without a holder, which DeSerialize treats as unlocked.
    ReleaseLock();
    if (!metadata)
        return;
    auto* param = static_cast<DataModel::IConstCaptureParam*>(
        metadata->CreateObject(HostControllerLocked, DataModel::InterfaceIds::ConstCaptureParam, nullptr));
    if (param)
        hostControllerLock = new LockHolder(param);
}

void CBuiltInPluginPropertyValue::Disconnect()
{
    DropAudioInitConfig();
    ReleaseLock();
}

// The class id is part of the key, so text stored for one class is not looked up when the slot
// holds another.
std::string CBuiltInPluginPropertyValue::StateKey(const std::string& id)
{
    const std::string raw = "plugin" + id;
    char* encoded = CoreUtilities::Base64EncodeSafe(raw.data(), raw.size());
    std::string key(encoded ? encoded : "");
    delete[] encoded;
    return key;
}

// Leaves text untouched when it returns false, which lets SetPlugin keep the earlier parked text.
bool CBuiltInPluginPropertyValue::WriteInstanceState(std::string& text) const
{
    IAudioPlugin* instance = GetPluginObject();
    if (!instance)
        return false;
    Serialization::CXmlDataObject document(StateRoot, Serialization::CXmlBaseDataObject::ModeAttributes);
    if (!instance->Serialize(document))
        return false;
    char* printed = nullptr;
    if (!document.ToString(&printed) || !printed)
    {
        delete[] printed;
        return false;
    }
    text = printed;
    delete[] printed;
    return true;
}

bool CBuiltInPluginPropertyValue::ApplyState(const char* text, const Containers::IConstNamedAttributes* context)
{
    IAudioPlugin* instance = GetPluginObject();
    if (!instance || !text)
        return false;
    Serialization::CXmlDataObject document(StateRoot, Serialization::CXmlBaseDataObject::ModeAttributes);
    if (!document.Parse(text, std::numeric_limits<std::size_t>::max()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "State of hosted plug-in %s is not valid XML; not applied", pluginID.c_str());
        return false;
    }
    Containers::CNamedAttributes attributes;
    // The caller's context acts only as a switch: its content is not passed on. When it is given,
    // the document carries a fresh attribute set that says the host controller is locked.
    if (context)
    {
        document.SetContext(&attributes);
        attributes.SetValue(HostControllerLocked, "true");
    }
    return instance->DeSerialize(document);
}

void CBuiltInPluginPropertyValue::SetPlugin(IAudioPlugin* plugin, const char* id)
{
    // The new instance reaches the processing thread only once its state and set-up are in.
    Core::CLockScope lock(GetProcessingLock());
    // With no new plug-in, the current state is parked before the base drops the instance. If
    // there is no instance or its state cannot be written, an already parked text stays; where
    // there was none, an empty one marks the slot as parked.
    if (!plugin)
    {
        if (!parkedState)
            parkedState = std::make_unique<std::string>();
        std::string text;
        if (WriteInstanceState(text))
            *parkedState = std::move(text);
    }
    pluginID = id ? id : "";
    CAudioPluginPropertyValue::SetPlugin(nullptr);
    if (!plugin)
        return;
    const char* name = plugin->GetProductInfo().GetName();
    pluginName = name ? name : "";
    // ApplyState works on the installed object, so the base must take the plug-in before the
    // parked text is applied. Empty text is skipped, which leaves the plug-in in its initial
    // state.
    CAudioPluginPropertyValue::SetPlugin(plugin);
    if (parkedState)
    {
        if (!parkedState->empty())
            ApplyState(parkedState->c_str(), nullptr);
        // From here the instance holds the state; a leftover text would make IsEqual compare
        // outdated content.
        parkedState.reset();
    }
    if (GetRequestedRecord().sampleRate > 0.0)
        Reinitialize(false);
}

bool CBuiltInPluginPropertyValue::LoadPlugin(const char* id) { return LoadPlugin(std::string(id ? id : ""), false); }

bool CBuiltInPluginPropertyValue::LoadPlugin(const std::string& id, bool reload)
{
    auto* instance = static_cast<IAudioPlugin*>(
        id.empty() ? nullptr : Runtime::CreateObject(id.c_str(), IAudioPlugin::InterfaceId));
    if (!instance && !id.empty())
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Hosted plug-in class %s is not available; its slot keeps its state", id.c_str());
    // A newly chosen class must not receive the text parked for the previous one, so the text goes
    // before SetPlugin could apply it. A reload keeps it, and so does a failed creation.
    if (instance && !reload)
        parkedState.reset();
    if (!reload)
        pluginName.clear();
    SetPlugin(instance, id.c_str());
    return GetPlugin() != nullptr;
}

bool CBuiltInPluginPropertyValue::ReloadPlugin()
{
    // Held over both steps, so the swap counts as one for the processing thread. SetPlugin takes
    // the same lock again on this thread, so the lock has to be recursive.
    Core::CLockScope lock(GetProcessingLock());
    const std::string id = pluginID;
    SetPlugin(nullptr, id.c_str());
    return LoadPlugin(id, true);
}

bool CBuiltInPluginPropertyValue::Serialize(IWriteDataStream& stream) const
{
    SerializeBase(stream);
    stream.WriteString("type", BuiltinType);
    stream.WriteString("pluginID", pluginID.c_str());
    // The plug-in's view of itself is saved by its own state, which holds this value: writing
    // it here would nest the state inside itself without end.
    const bool selfView = HoldsSelfView();
    const bool hasInstance = GetPluginObject() != nullptr && !selfView;
    // Tells the reader whether to look for a state. A slot whose class is missing has no instance
    // but a parked text, so the flag is true and that text is written out.
    stream.WriteBool("savedState", hasInstance || (!selfView && parkedState != nullptr));
    const std::string key = StateKey(pluginID);
    std::string text;
    if (hasInstance)
    {
        if (WriteInstanceState(text))
            stream.WriteString(key.c_str(), text.c_str());
    }
    else if (parkedState && !selfView)
    {
        stream.WriteString(key.c_str(), parkedState->c_str());
    }
    stream.WriteString("pluginName", GetPluginName().GetCString());
    return true;
}

bool CBuiltInPluginPropertyValue::DeSerialize(const IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    bool valid = true;
    const bool baseChanged = DeSerializeBase(stream, &valid);

    CStreamText type;
    const bool hasType = stream.ReadString("type", &type.text);

    CStreamText idText;
    const bool hasID = stream.ReadString("pluginID", &idText.text) && idText.text;
    bool idAccepted = hasID;
    // An id of 256 characters is accepted and one of 257 is not. A rejected id leaves the current
    // plug-in class in place, and the call returns false even for a partial record.
    if (hasID && std::strlen(idText.text) > MaxPluginIDLength)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "Stored plug-in id is too long; ignored");
        idAccepted = false;
        valid = false;
    }
    // An unchanged id keeps the running instance, unless the base settings changed and a sample
    // rate was requested; then the plug-in is rebuilt with its present state. A load that fails
    // leaves a parked text behind, which gives the stored state below a place to go.
    if (idAccepted && pluginID != idText.text)
        LoadPlugin(std::string(idText.text), false);
    else if (GetPluginObject() && baseChanged && GetRequestedRecord().sampleRate > 0.0)
        ReloadPlugin();

    // Default for a missing flag: a partial record still has its state looked up, while a full one
    // without the flag skips it and counts as incomplete.
    bool savedState = partial;
    const bool hasSavedState = stream.ReadBool("savedState", &savedState);

    bool stateApplied = true;
    if (savedState && !HoldsSelfView())
    {
        const std::string key = StateKey(pluginID);
        CStreamText state;
        const bool hasState = stream.ReadString(key.c_str(), &state.text) && state.text;
        if (!hasState)
        {
            stateApplied = false;
        }
        else if (GetPluginObject())
        {
            const auto* context = static_cast<const Containers::IConstNamedAttributes*>(stream.GetContext());
            // The lock counts only for presets. With the context "Preset" and a lock value of 1.0
            // the plug-in is told of the lock; a value of 0.0 or another context passes null, and
            // the state is applied without it.
            const bool locked = context && context->AttributeEquals("ApplicativeContext", "Preset") &&
                                hostControllerLock && hostControllerLock->GetValue().GetValue() != 0.0;
            stateApplied = ApplyState(state.text, locked ? context : nullptr);
        }
        else if (parkedState)
        {
            *parkedState = state.text;
        }
    }

    CStreamText name;
    if (stream.ReadString("pluginName", &name.text) && name.text)
        pluginName = name.text;
    else if (!partial)
        pluginName.clear();

    // Missing entries are normal in a partial record, so a missing type, flag or state does not
    // make it fail.
    if (partial)
        return valid;
    const bool complete = hasType && idAccepted && hasSavedState && stateApplied;
    if (!complete)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Hosted plug-in record is incomplete (type %d, id %d, savedState %d, state %d)",
                                     int(hasType), int(idAccepted), int(hasSavedState), int(stateApplied));
    return valid && complete;
}

} // namespace Velmo::Audio::PluginHost
