#pragma once

#include <string>
#include <vector>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::AppEngine
{

class CGUISubSkinLightWidget;

// What a persistent sub-skin saves with its hosting skin: which skin it shows (a file or
// inline skin text) and its model's values. Copyable through Clone.
class CSubSkinPersistentData : public virtual DataModel::Objects::IDynamicPropertyValue,
                               public virtual Serialization::ISerializable
{
public:
    static constexpr char ClassId[] = "{C01F507E-1AD7-494C-819F-CD269B04257B}";

    CSubSkinPersistentData() = default;
    CSubSkinPersistentData(const CSubSkinPersistentData& other);
    CSubSkinPersistentData& operator=(const CSubSkinPersistentData&) = delete;

    int sourceType = 0; // 0 a skin file, 1 inline skin text
    std::string source;
    CModelState state;

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    const char* GetTypeId() const override { return ClassId; }
    // "srcType" ("file" or "string"), "src" and the object "state".
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // True when both "src" and "state" were read; an unknown "srcType" keeps the type.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    DataModel::Objects::IDynamicPropertyValue* Clone() const override { return new CSubSkinPersistentData(*this); }
    bool IsEqual(const DataModel::Objects::IDynamicPropertyValue& other) const override;
};

// The custom property "<id>.persistent_data" of a persistent sub-skin: reading it gathers the
// sub-skin's source and model values, writing it reloads the sub-skin with them. A value
// written from stored state (a preset, a host chunk, a paste) loads only files under the
// allowed roots, and inline text only when it holds no script, worker model or inclusion;
// otherwise the current skin stays and only the model values are applied. GUI thread.
class CSubSkinPersistentWrapper
    : public virtual DataModel::TICaptureObject<const DataModel::Objects::IDynamicPropertyValue&,
                                                DataModel::Objects::IConstCustomPropertyInfo>,
      public virtual Core::IDisconnect
{
public:
    // Disconnected when the sub-skin goes first; reading or writing it then does nothing.
    explicit CSubSkinPersistentWrapper(CGUISubSkinLightWidget& subSkin);
    CSubSkinPersistentWrapper(const CSubSkinPersistentWrapper&) = delete;
    CSubSkinPersistentWrapper& operator=(const CSubSkinPersistentWrapper&) = delete;
    ~CSubSkinPersistentWrapper() override { Disconnect(); }

    // A folder whose files a stored value may load (the skin roots); the sub-skin's root
    // path, the product's data folder and the user's product folders are allowed already.
    void AddAllowedRoot(const char* folder);
    // Whether a stored file source may be loaded: under an allowed root once resolved.
    bool IsAllowedFile(const char* path) const;
    // Whether stored inline skin text may be loaded.
    static bool IsAllowedInlineText(const char* text);

    const DataModel::Objects::IDynamicPropertyValue& GetValue() const override;
    void SetValue(const DataModel::Objects::IDynamicPropertyValue& value) override;
    const DataModel::Objects::IConstCustomPropertyInfo& GetInfo() const override { return info; }
    DataModel::Objects::CCustomPropertyInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override { return nullptr; }
    void SetValueFromText(const char*) override {}
    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    void BeginCapture() override;
    void EndCapture() override;
    bool IsCapturing() const override { return captured; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    void Disconnect() override;

private:
    void OnSourceChanged() { valueChangedEvent.Notify(); }
    void OnModelChanged();

    DataModel::Objects::CCustomPropertyInfo info;
    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    CGUISubSkinLightWidget* subSkin;
    Core::TCommand<CSubSkinPersistentWrapper> sourceListener;
    Core::TCommand<CSubSkinPersistentWrapper> textListener;
    Core::TCommand<CSubSkinPersistentWrapper> modelListener;
    mutable CSubSkinPersistentData value;
    mutable bool stateDirty = true;
    bool loading = false;
    bool captured = false;
    bool connected = false;
    std::vector<std::string> allowedRoots;
};

namespace SkinUI
{
// For a sub-skin element marked "persistent" with an id: the property id + ".persistent_data",
// described by the element's attributes, owned by the skin model and saved with the skin's
// persistent objects. True when nothing was asked or all went well.
bool RegisterSubSkinPersistentData(CSkinUIElementsHandler& handler, CGUISubSkinLightWidget& subSkin,
                                   const Containers::IConstNamedAttributes& attributes);
} // namespace SkinUI

} // namespace Velmo::AppEngine
