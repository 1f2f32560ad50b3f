#pragma once

// Preparation of custom-property values for a plug-in instance: every new value of an input
// custom property is connected to its descriptor's metadata, to the plug-in model's object
// context and to the current processing description before it becomes current.

#include <memory>
#include <mutex>

#include "Velmo/Audio/DSP/AudioInit.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/DataModel/CaptureObjectFactory.h"
#include "Velmo/DataModel/Objects/CustomPropertyInit.h"
#include "Velmo/System/MTEventProvider.h"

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

// What an initialiser reads of the internals it serves, when a value is connected.
class ICustomPropertyInitSource
{
public:
    virtual DSP::CAudioInitRecord GetProcessingDescription() const = 0;
    virtual const Runtime::INamedObjectsFactory* GetModelObjectContext() const = 0;

protected:
    ~ICustomPropertyInitSource() = default;
};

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
    explicit CAudioPluginCustomPropertyInit(ICustomPropertyInitSource* internals) : internals(internals) {}
    CAudioPluginCustomPropertyInit(const CAudioPluginCustomPropertyInit&) = delete;
    CAudioPluginCustomPropertyInit& operator=(const CAudioPluginCustomPropertyInit&) = delete;

    // Stores the property's descriptor.
    void Connect(const DataModel::Objects::IConstCustomPropertyInfo& info) override { descriptor = &info; }
    // Connects a new value of the property with the internals' current processing values.
    void Execute(DataModel::Objects::IDynamicPropertyValue* value) override;

private:
    ICustomPropertyInitSource* internals;
    const DataModel::Objects::IConstCustomPropertyInfo* descriptor = nullptr;
};

// The per-property record of one input custom property of the internals. It sets values on
// the property on behalf of a loader, right away (Load), and it watches a copy of a value that
// was still loading when a state read gave it to the property (Attach): once that copy reports
// that loading has ended, the property is set to it again, on the reporting thread (the
// property is thread-safe), and the applied event fires there.
//
// A report checks and sets the property under the property's value lock, so a report that
// meets a later read either lands before the read's value or is dropped by it (Supersede,
// under that lock); any other change of the property's value ends the wait as well. Attach, Load, Detach and destruction run on owner threads and never under
// the value lock: a report holds the lock of the value's loaded event while it waits for the
// value lock, and stopping to listen waits for that event's lock. The record's own lock is
// never held while it calls out. Values that report from another thread must do so through a
// thread-safe event provider. Not copyable.
class CCustomPropertyDelayLoadHandler
{
public:
    using Target = DataModel::TICaptureValueFactory<const DataModel::Objects::IDynamicPropertyValue&>;

    explicit CCustomPropertyDelayLoadHandler(Target* target = nullptr);
    CCustomPropertyDelayLoadHandler(const CCustomPropertyDelayLoadHandler&) = delete;
    CCustomPropertyDelayLoadHandler& operator=(const CCustomPropertyDelayLoadHandler&) = delete;
    ~CCustomPropertyDelayLoadHandler();

    // A copy of `value` when it offers the delayed-load interface and is still loading; else
    // null. Meant for the moment a value is handed to the property.
    static std::unique_ptr<DataModel::Objects::IDynamicPropertyValue>
    CopyIfLoading(const DataModel::Objects::IDynamicPropertyValue* value);

    // `valueLock` (not owned, may be null) guards the target's value. The record listens to
    // the target's changes until Detach.
    void SetTarget(Target* value, Core::ILock* valueLock = nullptr);
    Target* GetTarget() const;
    // Takes over `value` (owned), stops watching and applies the value to the target.
    void Load(DataModel::Objects::IDynamicPropertyValue* value);
    // Stops watching; then watches `copy` (owned; null only stops), a copy of a value that was
    // loading when the property took it. When it has finished meanwhile, it is applied at once.
    void Attach(std::unique_ptr<DataModel::Objects::IDynamicPropertyValue> copy);
    // Under the value lock, while a read gives the property a new value: a report of the value
    // watched so far no longer applies it.
    void Supersede();
    // True while an attached value has not finished loading.
    bool IsWaiting() const;
    // Stops watching and forgets the target.
    void Detach();
    Core::IEventProvider& GetAppliedEvent() { return appliedEvent; }

private:
    using Shared = std::shared_ptr<DataModel::Objects::IDynamicPropertyValue>;

    void OnLoaded();
    // Stops listening to the watched copy and lets it go. Caller holds ownerMutex only.
    void Withdraw();

    // Serialises the owner operations (recursive: an apply's listeners may read a state);
    // never taken by a report from the loaded event.
    std::recursive_mutex ownerMutex;
    // Guards the fields below; never held while calling out.
    mutable std::mutex mutex;
    Target* target = nullptr;
    Core::ILock* valueLock = nullptr;
    // The watched copy (shared with a report in progress) and its delayed-load interface,
    // listened to until the next owner operation.
    Shared attachment;
    DataModel::Objects::IDelayedLoad* watched = nullptr;
    bool waiting = false;
    Core::TCommand<CCustomPropertyDelayLoadHandler> loadedCommand{this, &CCustomPropertyDelayLoadHandler::OnLoaded};
    Core::TCommand<CCustomPropertyDelayLoadHandler> targetChangedCommand{this,
                                                                         &CCustomPropertyDelayLoadHandler::Supersede};
    System::CMTEventProvider appliedEvent;
};

} // namespace Velmo::Audio::Plugin
