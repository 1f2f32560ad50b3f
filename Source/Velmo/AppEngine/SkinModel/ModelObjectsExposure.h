#pragma once

// Making one model's objects visible inside another skin model, under the source model's
// name, a "." and the object's name (the object's name alone when the source has no name).
//
// Thread rules: everything runs on the target model's thread. Exposing a worker model waits
// on the worker's thread once per object (each proxy is set up there), so that thread must be
// serving its invoker and must not wait on the caller meanwhile.

namespace Velmo::Core
{
class ICommand;
}

namespace Velmo::Runtime
{
class IConstDynamicObjectsDictionary;
}

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::DataModel
{
class IConstObjectInfo;
}

namespace Velmo::AppEngine
{

class ISkinModel;
class ISkinModelExposure;

// Enters, under the worker's name, an entry that offers the worker model (not owned) and a
// factory of proxies of its objects, then a proxy of each of its objects (see
// ExposeObjectsThroughProxies). A null filter accepts every name; a worker without a name,
// or whose name the filter refuses, gets no entry but its objects are still exposed. True
// when every entry was added.
bool ExposeWorkerModel(ISkinModel& model, ISkinModel& worker, ISkinModelExposure* filter);

// Enters, for every object of `source` (which lives on `objectInvoker`'s thread) whose full
// name the filter accepts, a multi-thread proxy of the first of these kinds it offers:
// surface, curve, custom property, action, param, string (writable before read-only). The
// proxies relay to the model's thread (a model without an invoker gets polling proxies) and
// are owned by the model. Other objects are skipped, and so are the objects that the model
// derives from a proxy it enters (its "a.ResetValue" stands for the source's). True when
// every add succeeded and no name was taken before.
bool ExposeObjectsThroughProxies(ISkinModel& model, const char* prefix, System::IThreadInvoker* objectInvoker,
                                 const Runtime::IConstDynamicObjectsDictionary& source, ISkinModelExposure* filter);

// Enters the objects of `source` themselves, not owned: `source` must outlive them in
// `model`. Skips the full names that `include` refuses or
// that `exclude` accepts (null: include all, exclude none). True when every add succeeded.
bool ExposeModelObjects(ISkinModel& model, const ISkinModel& source, ISkinModelExposure* include,
                        ISkinModelExposure* exclude = nullptr);


// Attaches each non-null listener to the value-changed event of every param attribute in the
// metadata of `descriptor`, nested metadata included; the attribute proxies (relaying to the
// model's thread) and the listener registrations are kept by `model`. Nothing at all when
// both listeners are null or there is no metadata.
void ConnectMetadataListeners(ISkinModel& model, const DataModel::IConstObjectInfo& descriptor,
                              Core::ICommand* listenerA, Core::ICommand* listenerB);

} // namespace Velmo::AppEngine
