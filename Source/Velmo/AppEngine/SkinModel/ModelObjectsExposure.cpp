/*
 * Makes the objects of one skin model reachable from another under prefixed names.
 * ExposeModelObjects enters the same object pointers directly, while ExposeWorkerModel and
 * ExposeObjectsThroughProxies put objects that live on another thread behind proxies built from
 * both threads' invokers. Each route first copies names and pointers into a snapshot, then filters
 * by full name and adds what remains. The proxy route also sorts the snapshot, because entering
 * one object can make the model create others whose names appear later in it. A failed add makes
 * the result false but does not stop the remaining ones.
 */
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/SkinModel/SkinModelInterfaces.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/DataModel/Objects/CaptureObjectMTProxy.h"
#include "Velmo/DataModel/Objects/ConstCaptureObjectMTProxy.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstActionMTProxy.h"
#include "Velmo/DataModel/Objects/CurveInfo.h"
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/NamedObjectsMTProxyFactory.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/DataModel/Objects/SurfaceInfo.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::AppEngine
{

namespace
{

namespace Ids = DataModel::InterfaceIds;
namespace Objects = DataModel::Objects;

// Owns its copy of the name but only borrows the object, so the source's objects must stay alive
// while a snapshot is in use.
struct SNamedObject
{
    std::string fullName;
    Runtime::IDynamicObject* object;
};

// Joins with a dot: "w" and "a" give "w.a", while a null or empty prefix gives plain "a". The name
// itself must not be null, which Snapshot checks before calling.
std::string FullName(const char* prefix, const char* name)
{
    if (prefix == nullptr || prefix[0] == '\0')
        return name;
    std::string full(prefix);
    full += '.';
    full += name;
    return full;
}

// No filter means everything is admitted.
bool FilterAdmits(ISkinModelExposure* filter, const std::string& name)
{
    return filter == nullptr || filter->IsExposed(name.c_str());
}

// The entries of `source` with their full names, walked in one go so that adding to a model
// (possibly the source itself) cannot upset the walk.
std::vector<SNamedObject> Snapshot(const Runtime::IConstDynamicObjectsDictionary& source, const char* prefix)
{
    std::vector<SNamedObject> entries;
    // Two iterators are advanced in lockstep, which relies on both walking the dictionary in the
    // same order. If either is null the result is empty, which callers treat as nothing to expose
    // rather than as a failure.
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> objects(source.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(source.CreateNamesIterator());
    if (!objects || !names)
        return entries;
    for (objects->Begin(), names->Begin(); !objects->IsAtEnd() && !names->IsAtEnd(); objects->Next(), names->Next())
    {
        const char* name = names->GetValue();
        if (name != nullptr && objects->Get() != nullptr)
            entries.push_back({FullName(prefix, name), objects->Get()});
    }
    return entries;
}

template <class F>
class TCallCommand : public Core::ICommand
{
public:
    // Keeps a reference and not a copy, so the callable must outlive the last Execute.
    explicit TCallCommand(F& function) : function(function) {}
    void Execute() override { function(); }

private:
    F& function;
};

// The snapshot taken on the objects' own thread, where their dictionary may change.
bool SnapshotOn(System::IThreadInvoker* invoker, const Runtime::IConstDynamicObjectsDictionary& source,
                const char* prefix, std::vector<SNamedObject>& entries)
{
    auto take = [&] { entries = Snapshot(source, prefix); };
    // Without an invoker, or when already on its thread, the walk runs in place. A thread that
    // blocks on work queued to itself could not get to that work.
    if (invoker == nullptr || invoker->IsInvokerThread())
    {
        take();
        return true;
    }
    TCallCommand<decltype(take)> command(take);
    return invoker->InvokeAndWait(&command, 0);
}

// The cast is unchecked, so the id passed must be the one that belongs to I.
template <class I>
I* Query(Runtime::IDynamicObject& object, const char* id)
{
    return static_cast<I*>(object.GetInterface(id));
}

// A writable kind W (read face C, descriptor class CInfo) proxied and entered with `add`.
template <class W, class C, class CInfo>
bool AddWritableProxy(W* real, bool (ISkinModel::*add)(const char*, W*, ISkinModelExposure*, int),
                      ISkinModel& model, const std::string& name, System::IThreadInvoker* objectInvoker,
                      ISkinModelExposure* filter)
{
    // The proxy is created here and not deleted here, even when the add fails. It is handed over
    // with a 1, where ExposeModelObjects passes 0 for objects the source still holds.
    auto* proxy = new DataModel::TCaptureObjectMTProxy<W, C, CInfo>(real, model.GetThreadInvoker(), objectInvoker);
    return (model.*add)(name.c_str(), proxy, filter, 1);
}

template <class C, class CInfo>
bool AddConstProxy(C* real, bool (ISkinModel::*add)(const char*, C*, ISkinModelExposure*, int), ISkinModel& model,
                   const std::string& name, System::IThreadInvoker* objectInvoker, ISkinModelExposure* filter)
{
    auto* proxy = new DataModel::TConstCaptureObjectMTProxy<C, CInfo>(real, model.GetThreadInvoker(), objectInvoker);
    return (model.*add)(name.c_str(), proxy, filter, 1);
}

// Tries the writable face, then the read face, of one kind; `handled` tells whether the
// object had either.
template <class W, class C, class CInfo>
bool TryKind(Runtime::IDynamicObject& object, const char* writableId, const char* constId,
             bool (ISkinModel::*addWritable)(const char*, W*, ISkinModelExposure*, int),
             bool (ISkinModel::*addConst)(const char*, C*, ISkinModelExposure*, int), ISkinModel& model,
             const std::string& name, System::IThreadInvoker* objectInvoker, ISkinModelExposure* filter,
             bool& handled)
{
    // The writable face is asked for first, so an object offering both faces is entered as
    // writable.
    if (W* writable = Query<W>(object, writableId))
    {
        handled = true;
        return AddWritableProxy<W, C, CInfo>(writable, addWritable, model, name, objectInvoker, filter);
    }
    if (C* readOnly = Query<C>(object, constId))
    {
        handled = true;
        return AddConstProxy<C, CInfo>(readOnly, addConst, model, name, objectInvoker, filter);
    }
    // True here means only that nothing failed. The caller has to look at `handled` to tell a kind
    // that did not match from a successful add.
    return true;
}

// One object of another thread behind the proxy of the first kind it offers; true when it
// offers none (it is skipped).
bool ExposeThroughProxy(ISkinModel& model, Runtime::IDynamicObject& object, const std::string& name,
                        System::IThreadInvoker* objectInvoker, ISkinModelExposure* filter)
{
    using namespace DataModel;
    // The order of the kinds decides what an object with several faces becomes, since the first
    // match ends the search. One that offers both an action and a param face, for example, is
    // entered as an action only.
    bool handled = false;
    bool added = TryKind<ICaptureSurface, IConstCaptureSurface, Objects::CSurfaceInfo>(
        object, Ids::CaptureSurface, Ids::ConstCaptureSurface, &ISkinModel::AddSurface, &ISkinModel::AddConstSurface,
        model, name, objectInvoker, filter, handled);
    if (handled)
        return added;
    added = TryKind<ICaptureCurve, IConstCaptureCurve, Objects::CCurveInfo>(
        object, Ids::CaptureCurve, Ids::ConstCaptureCurve, &ISkinModel::AddCurve, &ISkinModel::AddConstCurve, model,
        name, objectInvoker, filter, handled);
    if (handled)
        return added;
    added = TryKind<ICaptureCustomProperty, IConstCaptureCustomProperty, Objects::CCustomPropertyInfo>(
        object, Ids::CaptureCustomProperty, Ids::ConstCaptureCustomProperty, &ISkinModel::AddCustomProperty,
        &ISkinModel::AddConstCustomProperty, model, name, objectInvoker, filter, handled);
    if (handled)
        return added;
    // Actions are looked up by their read face alone, so they bypass TryKind.
    if (auto* action = Query<Objects::IConstAction>(object, Ids::ConstAction))
    {
        auto* proxy = new Objects::CConstActionMTProxy(action, model.GetThreadInvoker(), objectInvoker);
        return model.AddActionProxy(name.c_str(), proxy, filter, 1);
    }
    added = TryKind<ICaptureParam, IConstCaptureParam, Objects::CParamInfo>(
        object, Ids::CaptureParam, Ids::ConstCaptureParam, &ISkinModel::AddParam, &ISkinModel::AddConstParam, model,
        name, objectInvoker, filter, handled);
    if (handled)
        return added;
    // As the last kind, it needs no look at `handled`: an object that matches nothing yields true
    // and is skipped.
    return TryKind<ICaptureString, IConstCaptureString, Objects::CStringInfo>(
        object, Ids::CaptureString, Ids::ConstCaptureString, &ISkinModel::AddString, &ISkinModel::AddConstString,
        model, name, objectInvoker, filter, handled);
}

} // namespace

bool ExposeWorkerModel(ISkinModel& model, ISkinModel& worker, ISkinModelExposure* filter)
{
    System::IThreadInvoker* workerInvoker = worker.GetThreadInvoker();
    // A std::string cannot be built from a null pointer, so a missing id becomes an empty name.
    // The worker then gets no entry of its own and its objects are exposed without a prefix.
    const std::string name = worker.GetId() != nullptr ? worker.GetId() : "";
    bool result = true;
    // A filter that rejects the worker's name drops only this entry. The worker's objects are
    // still tested one by one below.
    if (!name.empty() && FilterAdmits(filter, name))
    {
        auto* entry = new Runtime::CDynamicObject(2);
        // The entry offers two interfaces: a factory that works on the worker's objects through
        // its invoker, and the worker model itself. The factory is new and wrapped with 1, the
        // existing worker with 0.
        entry->AddInterface(new Core::TOwnership<Runtime::INamedObjectsFactory>(
                                new Objects::CNamedObjectsMTProxyFactory(&worker.GetObjects(), workerInvoker), 1),
                            Runtime::INamedObjectsFactory::InterfaceId);
        entry->AddInterface(new Core::TOwnership<ISkinModel>(&worker, 0), ISkinModel::InterfaceId);
        result = model.GetObjectsDictionary().Add(name.c_str(), entry, 1);
    }
    // Evaluated into its own variable so that the objects are exposed even when adding the entry
    // failed; placed directly after `result &&`, the call would be skipped.
    const bool proxied =
        ExposeObjectsThroughProxies(model, name.c_str(), workerInvoker, std::as_const(worker).GetObjects(), filter);
    return result && proxied;
}

bool ExposeObjectsThroughProxies(ISkinModel& model, const char* prefix, System::IThreadInvoker* objectInvoker,
                                 const Runtime::IConstDynamicObjectsDictionary& source, ISkinModelExposure* filter)
{
    std::vector<SNamedObject> entries;
    // When the snapshot cannot be taken on the objects' thread, nothing is added.
    if (!SnapshotOn(objectInvoker, source, prefix, entries))
        return false;
    // A name taken before the walk is a clash. One taken during it belongs to an object that
    // the model derived from a proxy it entered ("a.ResetValue" of "a"): that one works on
    // the model's thread through the proxy, so the source's own is not proxied again. In
    // name order a derived object's owner comes first.
    std::sort(entries.begin(), entries.end(),
              [](const SNamedObject& x, const SNamedObject& y) { return x.fullName < y.fullName; });
    // This pass must finish before the first add, or names derived during the loop would look like
    // clashes. With "w.a" and "w.a.ResetValue" in the source and neither in the model, both are
    // marked free. Entering "w.a" may then create "w.a.ResetValue", which the later lookup finds
    // and passes over without failing.
    std::vector<bool> takenBefore(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        takenBefore[i] = model.GetObjects().Find(entries[i].fullName.c_str()) != nullptr;
    bool result = true;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const SNamedObject& entry = entries[i];
        // The filter comes before the clash test, so a name that is both rejected and taken does
        // not make the result false.
        if (!FilterAdmits(filter, entry.fullName))
            continue;
        if (takenBefore[i])
        {
            result = false;
            continue;
        }
        // A name that occurs twice in the snapshot also ends here once its first object is
        // entered, and is skipped silently.
        if (model.GetObjects().Find(entry.fullName.c_str()) != nullptr)
            continue;
        if (!ExposeThroughProxy(model, *entry.object, entry.fullName, objectInvoker, filter))
            result = false;
    }
    return result;
}

// No proxy or thread switch is involved: the snapshot is walked on the calling thread and the
// model's dictionary receives the source's own pointers, so those objects must outlive their
// entries. A name is added when `include` admits it and `exclude` does not expose it.
bool ExposeModelObjects(ISkinModel& model, const ISkinModel& source, ISkinModelExposure* include,
                        ISkinModelExposure* exclude)
{
    bool result = true;
    for (const SNamedObject& entry : Snapshot(source.GetObjects(), source.GetId()))
    {
        if (!FilterAdmits(include, entry.fullName))
            continue;
        // A null `exclude` excludes nothing, the reverse of what FilterAdmits makes of null, hence
        // the direct test.
        if (exclude != nullptr && exclude->IsExposed(entry.fullName.c_str()))
            continue;
        // Adding to the dictionary itself bypasses the model's typed add methods that the proxy
        // route uses.
        if (!model.GetObjectsDictionary().Add(entry.fullName.c_str(), entry.object, 0))
            result = false;
    }
    return result;
}

} // namespace Velmo::AppEngine
