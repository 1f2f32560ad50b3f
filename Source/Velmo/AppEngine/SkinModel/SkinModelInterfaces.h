#pragma once

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Scripting/AppScriptEngine.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Destroy.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectTimerProxyInterfaces.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::System
{
class IThreadInvoker;
class ITimerProvider;
} // namespace Velmo::System

namespace Velmo::DataModel
{
class IConstObjectInfo;
class ICollection;
class IConstCollection;
class IDisconnectAndPause;
class IProxyValueUpdate;
class IObjectsGroup;
class IConstObjectsGroup;
} // namespace Velmo::DataModel

namespace Velmo::Core
{
class IDisconnect;
}

namespace Velmo::DataModel::Objects
{
class ICustomPropertyInitFactory;
class IConstAction;
class IConstActionProxy;
class CCaptureParam;
} // namespace Velmo::DataModel::Objects

namespace Velmo::Runtime
{
class INamedObjectsFactory;
}

namespace Velmo::AppEngine
{

class CModelState;
class MetadataHelperCallback;

// The proxy kinds that the skin model's Add...Proxy operations take.
using IConstCaptureParamProxy = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureParam>;
using ICaptureParamProxy = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureParam, DataModel::ICaptureParam>;
using IConstCaptureCurveProxy = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureCurve>;
using ICaptureCurveProxy = DataModel::TICaptureObjectProxy<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>;
using IConstCaptureStringProxy = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureString>;
using ICaptureStringProxy =
    DataModel::TICaptureObjectProxy<DataModel::IConstCaptureString, DataModel::ICaptureString>;
using IConstCaptureSurfaceProxy = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureSurface>;
using ICaptureSurfaceProxy =
    DataModel::TICaptureObjectProxy<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>;
using IConstCaptureCustomPropertyProxy = DataModel::TIConstCaptureObjectProxy<DataModel::IConstCaptureCustomProperty>;
using ICaptureCustomPropertyProxy =
    DataModel::TICaptureObjectProxy<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>;

// The timer-proxy kinds that the skin model's Add...TimerProxy operations take.
using IConstCaptureParamTimerProxy = DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureParam>;
using ICaptureParamTimerProxy =
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureParam, DataModel::ICaptureParam>;
using IConstCaptureCurveTimerProxy = DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureCurve>;
using ICaptureCurveTimerProxy =
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureCurve, DataModel::ICaptureCurve>;
using IConstCaptureStringTimerProxy = DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureString>;
using ICaptureStringTimerProxy =
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureString, DataModel::ICaptureString>;
using IConstCaptureSurfaceTimerProxy = DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureSurface>;
using ICaptureSurfaceTimerProxy =
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureSurface, DataModel::ICaptureSurface>;
using IConstCaptureCustomPropertyTimerProxy =
    DataModel::TIConstCaptureObjectTimerProxy<DataModel::IConstCaptureCustomProperty>;
using ICaptureCustomPropertyTimerProxy =
    DataModel::TICaptureObjectTimerProxy<DataModel::IConstCaptureCustomProperty, DataModel::ICaptureCustomProperty>;

// The container of one model's objects: every object by id in its objects dictionary, the
// subset whose values make up the model's saved state (persistent objects), the objects it
// keeps alive, two change events and an on/off switch.
//
// Change events: the persistent change event fires whenever a watched persistent object's
// value changes; the modification event only for those added as modifications.
class ISkinModel : public virtual Serialization::ISerializable, public virtual Core::IEnable
{
public:
    static constexpr char InterfaceId[] = "{B016A005-F4AF-4481-90F5-E26269045BAE}";
    static constexpr char InterfaceName[] = "AppEngine::ISkinModel";

    // The model's name; "" when it has none.
    virtual const char* GetId() const = 0;
    // Copies the text (null makes the name empty).
    virtual void SetId(const char* id) = 0;
    virtual System::ITimerProvider* GetTimerProvider() const = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() const = 0;
    virtual DataModel::Objects::ICustomPropertyInitFactory* GetPropertyInitializer() const = 0;
    // Replaces the property initializer (may be null) and returns the previous one; objects
    // registered later are wrapped with the new one.
    virtual DataModel::Objects::ICustomPropertyInitFactory* SetPropertyInitializer(
        DataModel::Objects::ICustomPropertyInitFactory* provider) = 0;

    // The persistent objects' values go into `state` (with that context, not owned, may be
    // null); `partial` marks the state as partial.
    virtual bool SaveState(CModelState& state, const Containers::IConstNamedAttributes* context, bool partial) = 0;
    // Applies the state to the persistent objects, with the model switched off meanwhile.
    virtual bool RestoreState(CModelState& state) = 0;

    // Makes `object` (or, when null, the object registered under `id`) persistent and
    // watches its value; `modification` also ties it to the modification event. False when
    // there is no such object or the id is persistent already.
    virtual bool AddPersistentObject(const char* id, Runtime::IDynamicObject* object, bool modification) = 0;
    // Takes `object` over: it is destroyed with the model, after its objects.
    virtual void KeepObject(Core::IDestroy* object) = 0;

    // Entering objects: when `exposure` is null or accepts `id`, the object is wrapped in a
    // dynamic object and entered under `id`; true when it was entered. With ownership 1
    // the model destroys the object with itself, entered or not. Objects kept this way
    // and through KeepObject are destroyed in the reverse order of their keeping, so an
    // object made over an earlier one (a proxy over a wrapper, a listener over a proxy)
    // goes first.
    virtual bool AddParam(const char* id, DataModel::ICaptureParam* object, ISkinModelExposure* exposure,
                          int ownership) = 0;
    // Proxies of objects of another thread or model, entered as their kind with its derived
    // objects; when the id was accepted and the registration succeeded, the proxy joins the
    // update list (its held-back changes are delivered when the model is switched on).
    // Timer proxies (the ...TimerProxy operations) also offer their refresh period.
    virtual bool AddParamProxy(const char* id, ICaptureParamProxy* object, ISkinModelExposure* exposure,
                               int ownership) = 0;
    virtual bool AddConstParamProxy(const char* id, IConstCaptureParamProxy* object, ISkinModelExposure* exposure,
                                    int ownership) = 0;
    virtual bool AddCurveProxy(const char* id, ICaptureCurveProxy* object, ISkinModelExposure* exposure,
                               int ownership) = 0;
    virtual bool AddConstCurveProxy(const char* id, IConstCaptureCurveProxy* object, ISkinModelExposure* exposure,
                                    int ownership) = 0;
    virtual bool AddStringProxy(const char* id, ICaptureStringProxy* object, ISkinModelExposure* exposure,
                                int ownership) = 0;
    virtual bool AddConstStringProxy(const char* id, IConstCaptureStringProxy* object, ISkinModelExposure* exposure,
                                     int ownership) = 0;
    virtual bool AddSurfaceProxy(const char* id, ICaptureSurfaceProxy* object, ISkinModelExposure* exposure,
                                 int ownership) = 0;
    virtual bool AddConstSurfaceProxy(const char* id, IConstCaptureSurfaceProxy* object,
                                      ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddCustomPropertyProxy(const char* id, ICaptureCustomPropertyProxy* object,
                                        ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstCustomPropertyProxy(const char* id, IConstCaptureCustomPropertyProxy* object,
                                             ISkinModelExposure* exposure, int ownership) = 0;
    // A timer proxy goes through the ...TimerProxy operation, which also offers its period.
    bool AddParamProxy(const char*, ICaptureParamTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddConstParamProxy(const char*, IConstCaptureParamTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddCurveProxy(const char*, ICaptureCurveTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddConstCurveProxy(const char*, IConstCaptureCurveTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddStringProxy(const char*, ICaptureStringTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddConstStringProxy(const char*, IConstCaptureStringTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddSurfaceProxy(const char*, ICaptureSurfaceTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddConstSurfaceProxy(const char*, IConstCaptureSurfaceTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddCustomPropertyProxy(const char*, ICaptureCustomPropertyTimerProxy*, ISkinModelExposure*, int) = delete;
    bool AddConstCustomPropertyProxy(const char*, IConstCaptureCustomPropertyTimerProxy*, ISkinModelExposure*, int) = delete;
    virtual bool AddParamTimerProxy(const char* id, ICaptureParamTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership) = 0;
    virtual bool AddConstParam(const char* id, DataModel::IConstCaptureParam* object, ISkinModelExposure* exposure,
                               int ownership) = 0;
    virtual bool AddConstParamTimerProxy(const char* id, IConstCaptureParamTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddCurveTimerProxy(const char* id, ICaptureCurveTimerProxy* object, ISkinModelExposure* exposure,
                               int ownership) = 0;
    virtual bool AddConstCurveTimerProxy(const char* id, IConstCaptureCurveTimerProxy* object,
                                    ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddStringTimerProxy(const char* id, ICaptureStringTimerProxy* object, ISkinModelExposure* exposure,
                                int ownership) = 0;
    virtual bool AddConstStringTimerProxy(const char* id, IConstCaptureStringTimerProxy* object,
                                     ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddSurfaceTimerProxy(const char* id, ICaptureSurfaceTimerProxy* object, ISkinModelExposure* exposure,
                                 int ownership) = 0;
    virtual bool AddConstSurfaceTimerProxy(const char* id, IConstCaptureSurfaceTimerProxy* object,
                                      ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddCustomProperty(const char* id, DataModel::ICaptureCustomProperty* object,
                                   ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddCustomPropertyTimerProxy(const char* id, ICaptureCustomPropertyTimerProxy* object,
                                        ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstCustomPropertyTimerProxy(const char* id, IConstCaptureCustomPropertyTimerProxy* object,
                                             ISkinModelExposure* exposure, int ownership) = 0;
    // Plain registrations of the other kinds, each with the derived objects of its kind.
    virtual bool AddString(const char* id, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstString(const char* id, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddCurve(const char* id, DataModel::ICaptureCurve* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstCurve(const char* id, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddSurface(const char* id, DataModel::ICaptureSurface* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstSurface(const char* id, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConstCustomProperty(const char* id, DataModel::IConstCaptureCustomProperty* object, ISkinModelExposure* exposure, int ownership) = 0;
    // The script engine: made by the factory on first request (null without a factory or
    // when it makes none), owned and disconnected by the model.
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory) = 0;
    virtual const SAppScriptEngineOptions& SetScriptEngineOptions(const SAppScriptEngineOptions& options) = 0;
    virtual IAppScriptEngine* GetScriptEngine() = 0;
    virtual IAppScriptEngine* FindScriptEngine() const = 0;
    // Registrations of objects that also have connections: the object's IDisconnect joins
    // the model's connections when its id was accepted. Collections get no derived objects.
    virtual bool AddConnectedParam(const char* id, DataModel::ICaptureParam* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedConstParam(const char* id, DataModel::IConstCaptureParam* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedString(const char* id, DataModel::ICaptureString* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedConstString(const char* id, DataModel::IConstCaptureString* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedConstCurve(const char* id, DataModel::IConstCaptureCurve* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedConstSurface(const char* id, DataModel::IConstCaptureSurface* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedAction(const char* id, DataModel::Objects::IConstAction* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedCollection(const char* id, DataModel::ICollection* object, ISkinModelExposure* exposure, int ownership) = 0;
    virtual bool AddConnectedConstCollection(const char* id, DataModel::IConstCollection* object, ISkinModelExposure* exposure, int ownership) = 0;
    // A concrete param: its ".default", ".min", ".max", ".unit" and ".name" write its
    // descriptor, with open ranges.
    virtual bool AddCaptureParam(const char* id, DataModel::Objects::CCaptureParam* object,
                                 ISkinModelExposure* exposure, int ownership) = 0;
    // Groups; a writable group's ".ResetValue" resets every member.
    virtual bool AddConnectedGroup(const char* id, DataModel::IObjectsGroup* object, ISkinModelExposure* exposure,
                                   int ownership) = 0;
    virtual bool AddConnectedConstGroup(const char* id, DataModel::IConstObjectsGroup* object,
                                        ISkinModelExposure* exposure, int ownership) = 0;
    // An action, with ".running", ".name" and its metadata objects.
    virtual bool AddAction(const char* id, DataModel::Objects::IConstAction* object, ISkinModelExposure* exposure,
                           int ownership) = 0;
    // The same for a proxy of an action of another thread: its held-back changes are
    // delivered when the model is switched on.
    virtual bool AddActionProxy(const char* id, DataModel::Objects::IConstActionProxy* object,
                                ISkinModelExposure* exposure, int ownership) = 0;
    // Enters every attribute of `metadata` (not owned, must outlive the model) under
    // `id` + ".meta." + its name, as the param, curve, surface, string or custom property
    // it is, when the exposure is null or accepts that full id.
    virtual void AddMetaObjects(const char* id, const Runtime::INamedObjectsFactory* metadata,
                                ISkinModelExposure* exposure) = 0;
    // The same, true when every registration it tried succeeded (no metadata: true).
    virtual bool AddMetadataObjects(const char* id, const Runtime::INamedObjectsFactory* metadata,
                                    ISkinModelExposure* exposure) = 0;

    virtual IAppObjectsDictionary& GetObjects() = 0;
    virtual const IConstAppObjectsDictionary& GetObjects() const = 0;
    virtual Runtime::IDynamicObjectsDictionary& GetObjectsDictionary() = 0;
    virtual const IConstAppObjectsDictionary& GetPersistentObjects() const = 0;

    // First change event of the model.
    virtual Core::IEventProvider& GetPersistentChangeEvent() = 0;
    // Second change event of the model.
    virtual Core::IEventProvider& GetModificationEvent() = 0;

    // Hands the log (not owned, may be null) to the objects dictionary; returns the
    // previous one.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;

    // An event registered under `id` whatever the exposure says (the filter is not asked);
    // ownership 1 hands the event to the model.
    virtual bool AddEvent(const char* id, Core::IEventProvider* event, ISkinModelExposure* exposure,
                          int ownership) = 0;
    // A link paused while the model is off (at once when added while off) and disconnected
    // with it; ownership 1 also keeps it.
    virtual void AddDisconnectAndPause(DataModel::IDisconnectAndPause* item, int ownership) = 0;
    // A connection cut when the model disconnects; ownership 1 also keeps it.
    virtual void AddDisconnect(Core::IDisconnect* item, int ownership) = 0;
    // Removes every occurrence from the disconnect list (a kept item stays kept).
    virtual void RemoveDisconnect(Core::IDisconnect* item) = 0;
    // A proxy of another model's or thread's object: its held-back changes are delivered
    // when the model is switched on.
    virtual void AddProxyValueUpdate(DataModel::IProxyValueUpdate* proxy) = 0;
    virtual void SetProxyUpdates(bool enable) = 0;
    // Ids worth registering, and ids offered to the skin's scripts (prefix expansion on).
    virtual CSkinModelExposure& GetRequiredNames() = 0;
    virtual CSkinModelExposure& GetExposedNames() = 0;
    // Offers `object` (or the one registered under `id`) to the skin's scripts; false when
    // there is none.
    virtual bool AddExposedObject(const char* id, Runtime::IDynamicObject* object) = 0;
    virtual const IConstAppObjectsDictionary& GetExposedObjects() const = 0;
    // Unwatches the object and removes the id from the exposed, persistent and objects
    // dictionaries; the result is that of the last removal.
    virtual bool RemoveObject(const char* id) = 0;
    // Switches off, stops watching, and cuts every connection of the lists (which are
    // emptied). The dictionaries keep their entries.
    virtual void Disconnect() = 0;
    // Disconnect, then empties the dictionaries, destroys the kept objects and empties the
    // name sets; the memory budget starts afresh.
    virtual void Clear() = 0;
    // The memory budget of the skin this model belongs to (pictures, objects, scripts).
    virtual CSkinMemoryBudget& GetMemoryBudget() = 0;
    // Charges go to `budget` (not owned, must outlive the model) instead of the model's own,
    // as a sub-skin's go to its skin's; null returns to the own budget.
    virtual void ShareMemoryBudget(CSkinMemoryBudget* budget) = 0;
};

} // namespace Velmo::AppEngine
