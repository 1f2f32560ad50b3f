// WORKER_MODEL: a model file built into a skin model of its own that runs on its own
// thread; its objects reach the loading model through thread-safe proxies.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/ModelFactory/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ModelImport.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/WorkerSkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/CaptureObjectProxy.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/ModelObjectWrapper.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/NamedObjectsMTProxyFactory.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/System/Paths.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
namespace Ids = DataModel::InterfaceIds;

constexpr std::size_t MaxWorkerModelNesting = 4;

// Which proxy an object gets: its writable kind first, then its read-only kind.
struct SImportKind
{
    const char* interfaceId;
    const char* proxyId;
};

constexpr SImportKind importKinds[] = {
    {Ids::CaptureParam, Ids::CaptureParamProxy},
    {Ids::ConstCaptureParam, Ids::ConstCaptureParamProxy},
    {Ids::CaptureString, Ids::CaptureStringProxy},
    {Ids::ConstCaptureString, Ids::ConstCaptureStringProxy},
    {Ids::CaptureCurve, Ids::CaptureCurveProxy},
    {Ids::ConstCaptureCurve, Ids::ConstCaptureCurveProxy},
    {Ids::CaptureSurface, Ids::CaptureSurfaceProxy},
    {Ids::ConstCaptureSurface, Ids::ConstCaptureSurfaceProxy},
    {Ids::CaptureCustomProperty, Ids::CaptureCustomPropertyProxy},
    {Ids::ConstCaptureCustomProperty, Ids::ConstCaptureCustomPropertyProxy},
    {Ids::ConstAction, Ids::ConstAction},
};

const SImportKind* ImportKindOf(Runtime::IDynamicObject& object)
{
    for (const SImportKind& kind : importKinds)
        if (object.GetInterface(kind.interfaceId) != nullptr)
            return &kind;
    return nullptr;
}

// Makes the proxy P of `name`, keeps it in `into` and enters it as Face.
template <class P, class Face>
bool EnterProxy(ISkinModel& into, const DataModel::Objects::CNamedObjectsMTProxyFactory& factory, const char* name,
                const char* proxyId)
{
    auto* proxy = static_cast<P*>(factory.CreateObject(name, proxyId, into.GetThreadInvoker()));
    if (proxy == nullptr)
        return false;
    into.KeepObject(new CoreUtilities::TDestroyAdapter<P>(proxy));
    Face* face = proxy;
    const DataModel::CModelObjectWrapper wrapper(into.GetPropertyInitializer(), nullptr, into.GetThreadInvoker());
    Runtime::CDynamicObject* dynamicObject = wrapper.CreateDynamicObject(face, 0, 2);
    if (dynamicObject == nullptr || !into.GetObjects().Add(name, dynamicObject, 1))
        return false;
    if (auto* update = dynamic_cast<DataModel::IProxyValueUpdate*>(proxy))
        into.AddProxyValueUpdate(update);
    return true;
}

template <class W, class C>
bool EnterKind(ISkinModel& into, const DataModel::Objects::CNamedObjectsMTProxyFactory& factory, const char* name,
               const SImportKind& kind, bool writable)
{
    if (writable)
        return EnterProxy<DataModel::TICaptureObjectProxy<C, W>, W>(into, factory, name, kind.proxyId);
    return EnterProxy<DataModel::TIConstCaptureObjectProxy<C>, C>(into, factory, name, kind.proxyId);
}

bool EnterProxyOf(ISkinModel& into, const DataModel::Objects::CNamedObjectsMTProxyFactory& factory,
                  const char* name, const SImportKind& kind)
{
    const std::size_t index = static_cast<std::size_t>(&kind - importKinds);
    const bool writable = index % 2 == 0;
    switch (index / 2)
    {
    case 0:
        return EnterKind<DataModel::ICaptureParam, DataModel::IConstCaptureParam>(into, factory, name, kind, writable);
    case 1:
        return EnterKind<DataModel::ICaptureString, DataModel::IConstCaptureString>(into, factory, name, kind,
                                                                                    writable);
    case 2:
        return EnterKind<DataModel::ICaptureCurve, DataModel::IConstCaptureCurve>(into, factory, name, kind, writable);
    case 3:
        return EnterKind<DataModel::ICaptureSurface, DataModel::IConstCaptureSurface>(into, factory, name, kind,
                                                                                      writable);
    case 4:
        return EnterKind<DataModel::ICaptureCustomProperty, DataModel::IConstCaptureCustomProperty>(
            into, factory, name, kind, writable);
    default:
        return EnterProxy<DataModel::Objects::IConstAction, DataModel::Objects::IConstAction>(into, factory, name,
                                                                                              kind.proxyId);
    }
}

// Switches the worker model on, on its own thread, once the loading model is built.
class CWorkerModelPostBuildCommand : public Core::TIReturnCommand<bool>
{
public:
    explicit CWorkerModelPostBuildCommand(CWorkerSkinModel& worker) : worker(worker) {}
    bool Execute() override
    {
        worker.EnableAsync();
        return true;
    }

private:
    CWorkerSkinModel& worker;
};

} // namespace

bool ImportModelObjects(ISkinModel& into, ISkinModel& from, ISkinModelExposure* filter, Core::IMessageLog* log,
                        const std::function<void()>& beforeEntering)
{
    IAppObjectsDictionary& source = from.GetObjects();
    IAppObjectsDictionary& target = into.GetObjects();
    System::IThreadInvoker* owner = from.GetThreadInvoker();
    const bool proxied = owner != nullptr && owner != into.GetThreadInvoker();

    struct SEntry
    {
        std::string name;
        Runtime::IDynamicObject* object;
        const SImportKind* kind;
    };
    std::vector<SEntry> entries;
    bool clash = false;
    for (const std::string& name : NamesOf(source))
    {
        if (filter != nullptr && !filter->IsExposed(name.c_str()))
            continue;
        Runtime::IDynamicObject* object = source.Find(name.c_str());
        const SImportKind* kind = object != nullptr ? ImportKindOf(*object) : nullptr;
        if (kind == nullptr)
            continue;
        if (target.Find(name.c_str()) != nullptr)
        {
            if (log != nullptr)
                log->LogMessage(0, ("'" + name + "' : this object identifier already exists, use another identifier.").c_str(), 0);
            clash = true;
            continue;
        }
        entries.push_back({name, object, kind});
    }
    if (clash)
        return false;
    if (beforeEntering)
        beforeEntering();

    bool result = true;
    const DataModel::Objects::CNamedObjectsMTProxyFactory factory(&source, owner);
    for (const SEntry& entry : entries)
        result = (proxied ? EnterProxyOf(into, factory, entry.name.c_str(), *entry.kind)
                          : target.Add(entry.name.c_str(), entry.object, 0)) &&
                 result;
    return result;
}

bool CSkinModelFactory::StartWorkerModel(const Attributes& attributes)
{
    const char* src = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kSrc);
    if (src == nullptr)
    {
        LogError("cannot create worker model, src field is empty");
        return false;
    }
    if (skinModel == nullptr)
        return false;
    Core::CCharString path(src);
    if (skinParser != nullptr)
        System::MakeAbsolutePath(path, skinParser->GetBaseDirectory());
    const std::string failure = std::string("cannot create worker model from '") + path.GetCString() + "'";
    // A worker document may hold worker models of its own, but never one it is already
    // inside (a file naming itself would build worker threads without end).
    static thread_local std::vector<std::string> loading;
    if (std::find(loading.begin(), loading.end(), path.GetCString()) != loading.end() ||
        loading.size() >= MaxWorkerModelNesting)
    {
        LogError(failure + ": worker models nest in a cycle or too deep");
        return false;
    }
    loading.emplace_back(path.GetCString());
    struct SPop
    {
        ~SPop() { loading.pop_back(); }
    } pop;

    // The worker's thread starts once its document is built: its timers (registered while
    // objects are made) would otherwise tick into objects still being set up here.
    auto worker = std::make_unique<CWorkerSkinModel>();
    CSkinModel& model = worker->GetModel();
    model.SetMessageLog(messageLog);
    bool result;
    {
        CSkinParser parser(messageLog);
        CSkinModelFactory factory(messageLog, &parser, &model, nullptr);
        factory.SetEnableAtEnd(false);
        result = factory.PreParseModel(path.GetCString());
        const char* imported = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kImportedModels);
        if (result && objects != nullptr && !ModelAttributes::IsEmptyText(imported))
        {
            for (const std::string& id : ModelAttributes::SplitPieces(imported))
            {
                ISkinModel* other = GetModelById(*objects, id.c_str(), true);
                result = other != nullptr && ImportModelObjects(model, *other, &model.GetRequiredNames(), messageLog);
                if (!result)
                    break;
            }
        }
        if (result)
            result = factory.ParseModel(path.GetCString(), true);
    }
    model.SetMessageLog(nullptr);
    if (result)
        if (const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId))
            model.SetId(id);
    if (result && !worker->Start())
    {
        LogError(failure + ": its thread did not start");
        result = false;
    }
    if (result)
    {
        // The worker is handed over only when its objects can all be entered: a refused
        // import leaves it here, to be destroyed once below. Kept before its proxies, it is
        // destroyed after them.
        CWorkerSkinModel* kept = worker.get();
        result = ImportModelObjects(*skinModel, model, objectFilter, messageLog, [&] {
            skinModel->AddDisconnect(worker.release(), 1);
        });
        if (result)
            AddPostBuildCommand(new CWorkerModelPostBuildCommand(*kept));
    }
    if (!result)
    {
        LogError(failure);
        return false;
    }
    return true;
}

} // namespace Velmo::AppEngine
