#pragma once

// Preparation of custom-property values for a plug-in instance: every new value of an input
// custom property is connected to its descriptor's metadata, to the plug-in model's object
// context and to the current processing description before it becomes current.

#include <memory>
#include <mutex>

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
class IDelayedLoad;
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

// The per-property record of one input custom property of the internals. It sets values on
// the property on behalf of a loader, right away (Load), and it watches the value a state read
// gave the property (Attach): when that value is still loading, a copy of it is kept and, once
// it reports that loading has ended, the property is set to it again, on the reporting
// thread (the property is thread-safe). Attach, Detach and destruction run on the owner's
// thread; a report may arrive on any thread. Not copyable.
class CCustomPropertyDelayLoadHandler
{
public:
    using Target = DataModel::TICaptureValueFactory<const DataModel::Objects::IDynamicPropertyValue&>;

    explicit CCustomPropertyDelayLoadHandler(Target* target = nullptr);
    CCustomPropertyDelayLoadHandler(const CCustomPropertyDelayLoadHandler&) = delete;
    CCustomPropertyDelayLoadHandler& operator=(const CCustomPropertyDelayLoadHandler&) = delete;
    ~CCustomPropertyDelayLoadHandler();

    void SetTarget(Target* value);
    Target* GetTarget() const;
    // Takes over `value` (owned) and applies it to the target.
    void Load(DataModel::Objects::IDynamicPropertyValue* value);
    // Drops the value watched so far; then, when `value` (not owned, null allowed) offers the
    // delayed-load interface and is still loading, watches a copy of it.
    void Attach(const DataModel::Objects::IDynamicPropertyValue* value);
    // True while an attached value has not finished loading.
    bool IsWaiting() const;
    // Stops watching and forgets the target.
    void Detach();
    Core::IEventProvider& GetAppliedEvent() { return appliedEvent; }

private:
    void OnLoaded();
    // Caller holds `mutex`.
    void DropAttachment();

    mutable std::recursive_mutex mutex;
    Target* target = nullptr;
    // The watched copy and its delayed-load interface.
    std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> attachment;
    DataModel::Objects::IDelayedLoad* watched = nullptr;
    Core::TCommand<CCustomPropertyDelayLoadHandler> loadedCommand{this, &CCustomPropertyDelayLoadHandler::OnLoaded};
    Core::CEventProvider appliedEvent;
};

} // namespace Velmo::Audio::Plugin
