// WORKER_MODEL: a model file built into a skin model of its own that runs on its own
// thread; its objects reach the loading model through thread-safe proxies, under the
// worker's id, a "." and their own names.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/WorkerSkinModel.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

constexpr std::size_t MaxWorkerModelNesting = 4;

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

// Publishes the objects of `from` in `into` under the name of `from`, a "." and their own
// names, each when `filter` accepts it: a model of another thread through proxies and with
// an entry for itself under its name (ExposeWorkerModel). Either all of them or none: a name
// that `into` already holds is logged and nothing is entered. `beforeEntering` (may be empty)
// runs once the check has passed, so that `from` can be kept in `into` before the proxies,
// which then go before it.
bool PublishModel(ISkinModel& into, ISkinModel& from, ISkinModelExposure* filter, Core::IMessageLog* log,
                  const std::function<void()>& beforeEntering = {})
{
    const std::string prefix = from.GetId() != nullptr ? from.GetId() : "";
    std::vector<std::string> names;
    if (!prefix.empty())
        names.push_back(prefix);
    for (const std::string& name : NamesOf(std::as_const(from).GetObjects()))
        names.push_back(prefix.empty() ? name : prefix + "." + name);
    bool clash = false;
    for (const std::string& name : names)
    {
        if ((filter != nullptr && !filter->IsExposed(name.c_str())) || into.GetObjects().Find(name.c_str()) == nullptr)
            continue;
        if (log != nullptr)
            log->LogMessage(
                0, ("'" + name + "' : this object identifier already exists, use another identifier.").c_str(), 0);
        clash = true;
    }
    if (clash)
        return false;
    if (beforeEntering)
        beforeEntering();
    // A model of the same thread (or of none) lends its objects themselves.
    System::IThreadInvoker* owner = from.GetThreadInvoker();
    if (owner == nullptr || owner == into.GetThreadInvoker())
        return ExposeModelObjects(into, from, filter);
    return ExposeWorkerModel(into, from, filter);
}

} // namespace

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
    if (skinParser != nullptr && !skinParser->ChargeWorkerModel())
        return false;
    loading.emplace_back(path.GetCString());
    struct SPop
    {
        ~SPop() { loading.pop_back(); }
    } pop;

    // The worker's thread starts once its document is built: its timers (registered while
    // objects are made) would otherwise tick into objects still being set up here.
    auto worker = std::make_unique<CWorkerSkinModel>();
    // However the skin makes them (loads, sub-skins, collection items built later), it keeps
    // only so many threads at once.
    if (!worker->TakePlaceIn(skinModel->GetMemoryBudget()))
    {
        StopRun("Skin too large: it keeps more than " + std::to_string(CSkinMemoryBudget::MaxWorkerModels) +
                " worker models at once");
        return false;
    }
    CSkinModel& model = worker->GetModel();
    model.SetMessageLog(messageLog);
    bool result;
    {
        // Both passes count against the budget of the load that reads this element, as a
        // sub-skin's do: a worker model repeated or included many times is refused with it.
        CSkinParser parser(messageLog);
        if (skinParser != nullptr)
            parser.JoinRunBudget(skinParser->GetRunBudget());
        CSkinModelFactory factory(messageLog, &parser, &model, nullptr);
        factory.SetEnableAtEnd(false);
        result = factory.PreParseModel(path.GetCString());
        const char* imported = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kImportedModels);
        if (result && objects != nullptr && !ModelAttributes::IsEmptyText(imported))
        {
            for (const std::string& id : ModelAttributes::SplitPieces(imported))
            {
                ISkinModel* other = GetModelById(*objects, id.c_str(), true);
                result = other != nullptr && PublishModel(model, *other, &model.GetRequiredNames(), messageLog);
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
        result = PublishModel(*skinModel, model, objectFilter, messageLog, [&] {
            skinModel->AddDisconnect(worker.release(), 1);
        });
        if (!worker)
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
