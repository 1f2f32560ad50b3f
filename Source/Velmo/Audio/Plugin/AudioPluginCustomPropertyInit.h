#pragma once

// Preparation of custom-property values for a plug-in instance: every new value of an input
// custom property is connected to its descriptor's metadata, to the plug-in model's object
// context and to the current processing description before it becomes current.

#include <memory>

#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::DataModel::Objects
{
class IDynamicPropertyValue;
}

namespace Velmo::Audio::Plugin
{

class CAudioPluginInternalsBase;

// Connects `value` (null allowed: nothing happens) to the metadata of `info`, to `context`
// and, when given, to the processing description `setup` (sample rate only when it differs).
void ConnectCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                                const DataModel::Objects::IConstCustomPropertyInfo* info,
                                const Runtime::INamedObjectsFactory* context, const DSP::CAudioInitRecord* setup);
// Undoes the context and metadata connections of `value` (null allowed).
void DisconnectCustomPropertyValue(DataModel::Objects::IDynamicPropertyValue* value,
                                   const Runtime::INamedObjectsFactory* context);

// The initialiser of one input custom property of the internals.
class CAudioPluginCustomPropertyInit : public virtual DataModel::Objects::ICustomPropertyInit
{
public:
    explicit CAudioPluginCustomPropertyInit(CAudioPluginInternalsBase* internals) : internals(internals) {}
    CAudioPluginCustomPropertyInit(const CAudioPluginCustomPropertyInit&) = delete;
    CAudioPluginCustomPropertyInit& operator=(const CAudioPluginCustomPropertyInit&) = delete;

    // Stores the property's descriptor.
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override { descriptor = &info; }
    // Connects a new value of the property with the internals' current processing values.
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override;

private:
    CAudioPluginInternalsBase* internals;
    const DataModel::Objects::IConstCustomPropertyInfo* descriptor = nullptr;
};

// Sets values on one input custom property on behalf of a loader, right away. Notifies its
// event after each value it applied. Not copyable.
class CCustomPropertyDelayLoadHandler
{
public:
    using Target = DataModel::TICaptureValueFactory<const DataModel::Objects::IDynamicPropertyValue&>;

    explicit CCustomPropertyDelayLoadHandler(Target* target = nullptr) : target(target) {}
    CCustomPropertyDelayLoadHandler(const CCustomPropertyDelayLoadHandler&) = delete;
    CCustomPropertyDelayLoadHandler& operator=(const CCustomPropertyDelayLoadHandler&) = delete;
    ~CCustomPropertyDelayLoadHandler();

    void SetTarget(Target* value) { target = value; }
    Target* GetTarget() const { return target; }
    // Takes over `value` (owned) and applies it to the target.
    void Load(DataModel::Objects::IDynamicPropertyValue* value);
    // Drops a value not yet applied and forgets the target.
    void Detach();
    Core::IEventProvider& GetAppliedEvent() { return appliedEvent; }

private:
    void Apply();

    Target* target = nullptr;
    DataModel::Objects::IDynamicPropertyValue* pending = nullptr;
    Core::CEventProvider appliedEvent;
};

} // namespace Velmo::Audio::Plugin
