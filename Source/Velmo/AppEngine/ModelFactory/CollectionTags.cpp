// COLLECTION and FOREACH: the content of the element is recorded and built once per item by
// an item factory, each item into a model of its own whose objects are published in the
// collection's model under the item's id (C[0].gain ...). The derived id.count follows and
// sets the number of items.

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/Collections/SkinCollection.h"
#include "Velmo/AppEngine/Collections/SkinCollectionItemFactory.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/AppEngine/Parser/RunBudgetBatch.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/CollectionItem.h"
#include "Velmo/DataModel/Objects/CaptureValueWrapper.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// Counts a skin may ask for; larger requests are cut here with a log line.
constexpr int CountCap = CSkinCollectionBase::MaxCount;

using ModelAttributes::ERead;
using ModelAttributes::ReadAttribute;
using ModelAttributes::SAttributeRule;

// The attributes of COLLECTION and FOREACH.
using ModelAttributes::Rules::kId;
// The name of the item variables ("item" when not given: $item_id$, $item_index$).
constexpr SAttributeRule kItemName{"item_name", ERead::kText};
// The sources of a FOREACH, a ";" list of collection ids.
constexpr SAttributeRule kCollectionId{"collection_id", ERead::kText};
using ModelAttributes::Rules::kExposed;
using ModelAttributes::Rules::kPersistent;
// What the items' content takes from the skin: variables unless turned off, templates and
// definitions only when asked for (a nested skin's import flags take all three unless turned
// off: the collections' own defaults differ).
constexpr SAttributeRule kImportVariables{"import_variables", ERead::kOnUnlessFalse};
constexpr SAttributeRule kImportTemplates{"import_templates", ERead::kOnWhenTrue};
constexpr SAttributeRule kImportDefines{"import_defines", ERead::kOnWhenTrue};
// The item counts. The pre-parse reads "max_count" with no limit (-1) as its own default:
// only a finite one lets preprocess_all (exactly "true") build every item ahead.
constexpr SAttributeRule kMinCount{"min_count", ERead::kWholeNumber, 0};
constexpr SAttributeRule kMaxCount{"max_count", ERead::kWholeNumber, 2147483647};
constexpr SAttributeRule kPreprocessMaxCount{"max_count", ERead::kWholeNumber, -1};
constexpr SAttributeRule kPreprocessAll{"preprocess_all", ERead::kEquals, 0, "true"};
constexpr SAttributeRule kCount{"count", ERead::kWholeNumber, 0};
// What the end of a pre-parse recording reads of its element, kept from the start tag.
constexpr const SAttributeRule* kRecordedRootRules[] = {&kId, &kItemName, &kCollectionId, &kPreprocessMaxCount,
                                                        &kPreprocessAll};


std::string ItemPrefix(const Attributes& attributes)
{
    const char* name = ModelAttributes::ReadText(attributes, kItemName);
    return name != nullptr ? name : "item";
}

int ImportMaskOf(const Attributes& attributes)
{
    int mask = 1;
    if (ReadAttribute(attributes, kImportVariables).flag)
        mask |= 2;
    if (ReadAttribute(attributes, kImportTemplates).flag)
        mask |= 4;
    if (ReadAttribute(attributes, kImportDefines).flag)
        mask |= 8;
    return mask;
}

// One replay of recorded content through the parser's current handlers.
void Replay(IParsedTemplate& content, CSkinParser& parser, const Attributes& variables)
{
    std::unique_ptr<IParsedTemplateInstance> instance(content.CreateInstance(variables, parser));
    instance->Resume();
}

// Items are built long after the load that made the collection, when its log may be gone:
// their errors and warnings go to the process's diagnostic sink, progress lines nowhere.
class CDiagnosticForwardLog : public Core::IMessageLog
{
public:
    void LogMessage(int type, const char* text, unsigned) override
    {
        if (type == Core::IMessageLog::MessageError || type == Core::IMessageLog::MessageWarning)
            CoreUtilities::LogDiagnostic(type, "%s", text != nullptr ? text : "");
    }
};

// The item parser notes every element whose handler failed.
class CItemParser : public CSkinParser
{
public:
    using CSkinParser::CSkinParser;
    bool failed = false;

protected:
    bool DispatchStartElement(const char* name, const Attributes& attributes, bool& handled) override
    {
        const bool result = CSkinParser::DispatchStartElement(name, attributes, handled);
        failed = failed || !result;
        return result;
    }
    bool DispatchEndElement(const char* name, bool& handled) override
    {
        const bool result = CSkinParser::DispatchEndElement(name, handled);
        failed = failed || !result;
        return result;
    }
};

// One item: a model of its own, whose objects are also entered in the collection's model.
class CModelCollectionItem : public DataModel::ICollectionItem
{
public:
    CModelCollectionItem(ISkinModel& parent, const char* id)
        : parent(parent), id(id), model(parent.GetTimerProvider(), parent.GetThreadInvoker(),
                                        parent.GetPropertyInitializer())
    {
        // The item's objects, script engine and worker models count against the skin's.
        model.ShareMemoryBudget(&parent.GetMemoryBudget());
    }
    ~CModelCollectionItem() override { CModelCollectionItem::Disconnect(); }

    Runtime::IDynamicObject* GetObject(const char* name) override
    {
        return model.GetObjectsDictionary().Find((id + "." + (name != nullptr ? name : "")).c_str());
    }

    // Takes the item's objects out of the collection's model and cuts their connections.
    void Disconnect() override
    {
        if (disconnected)
            return;
        disconnected = true;
        Runtime::IDynamicObjectsDictionary& own = model.GetObjectsDictionary();
        for (const std::string& name : NamesOf(own))
            if (parent.GetObjectsDictionary().Find(name.c_str()) == own.Find(name.c_str()))
                parent.RemoveObject(name.c_str());
        model.Disconnect();
    }

    CSkinModel& GetModel() { return model; }

private:
    ISkinModel& parent;
    std::string id;
    CSkinModel model;
    bool disconnected = false;
};

// Builds the items of one COLLECTION or FOREACH from its recorded content: each item is
// read by a model factory of its own over the item's model, with the item variables set,
// and built; its objects land in `model` under the item id.
class CSkinModelCollectionItemFactory : public ISkinCollectionItemFactory
{
public:
    // Takes the content and the context over. The items built while the run of `loadBudget`
    // lasts count against it, as sub-skins do; those built later, one batch of them for one
    // change of the count, share one of a load's limits.
    CSkinModelCollectionItemFactory(ISkinModel* model, IParsedTemplate* content, CSkinParserContext* context,
                                    const ActionRegistry& actions, std::weak_ptr<SSkinRunBudget> loadBudget)
        : model(model), content(content), context(context)
    {
        budget.SetLoadBudget(std::move(loadBudget));
        for (const auto& [name, entry] : actions)
            if (entry->GetFactory() != nullptr)
                this->actions.emplace(name, std::make_unique<CCustomActionFactoryEntry>(
                                                name.c_str(), entry->GetFactory()->Clone(), true, nullptr));
    }

    int GetCount() const override { return static_cast<int>(slots.size()); }
    void BeginUpdate() override { budget.Begin(model != nullptr ? &model->GetMemoryBudget() : nullptr); }
    void EndUpdate(bool) override { budget.End(); }
    bool IsBudgetSpent() const override { return budget.IsSpent(); }
    void PrepareResize(int delta) override
    {
        if (delta > 0)
            slots.resize(slots.size() + static_cast<std::size_t>(delta));
    }
    void FinishResize(int delta) override
    {
        if (delta < 0)
        {
            const auto dropped = static_cast<std::size_t>(-static_cast<long>(delta));
            slots.resize(slots.size() > dropped ? slots.size() - dropped : 0);
        }
    }
    bool CreateItem(int index, const char* itemId, const Attributes& variables) override
    {
        return Build(index, itemId, variables, false);
    }
    bool CreatePrototypeItem(int index, const char* itemId, const Attributes& variables) override
    {
        return Build(index, itemId, variables, true);
    }
    DataModel::ICollectionItem* ReleaseItem(int index) override
    {
        return index >= 0 && index < GetCount() ? slots[static_cast<std::size_t>(index)].release() : nullptr;
    }
    DataModel::ICollectionItem* GetItem(int index) override
    {
        return index >= 0 && index < GetCount() ? slots[static_cast<std::size_t>(index)].get() : nullptr;
    }
    ISkinModel* GetModel() override { return model; }

private:
    bool Build(int index, const char* itemId, const Attributes& variables, bool partial)
    {
        if (model == nullptr || index < 0 || index >= GetCount())
            return false;
        auto item = std::make_unique<CModelCollectionItem>(*model, itemId);
        // A parser of its own per item: variables and templates an item defines stay in it.
        auto parser = std::make_unique<CItemParser>(&log);
        parser->JoinRunBudget(budget.ForNextRun());
        if (context)
            parser->RestoreContext(*context);
        bool result = true;
        const bool ran = parser->RunReplay([&] {
            CSkinModelFactory factory(&log, parser.get(), &item->GetModel(), model);
            for (const auto& [name, entry] : actions)
                factory.RegisterActionFactory(name.c_str(), entry->GetFactory()->Clone(), true);
            std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
            if (names)
                for (names->Begin(); !names->IsAtEnd(); names->Next())
                    if (const char* name = names->GetValue())
                    {
                        parser->SetVariable(name, variables.GetValue(name));
                        factory.SetVariable(name, variables.GetValue(name));
                    }
            Containers::CNamedAttributes modelAttributes;
            factory.StartModel(modelAttributes, partial);
            Replay(*content, *parser, variables);
            result = !parser->failed;
            result = factory.BuildModel() && result;
            parser->ResetHandlers();
        });
        if (!ran)
            budget.RunRefused();
        slots[static_cast<std::size_t>(index)] = std::move(item);
        return ran && result;
    }

    CDiagnosticForwardLog log;
    ISkinModel* model;
    std::unique_ptr<IParsedTemplate> content;
    std::unique_ptr<CSkinParserContext> context;
    CRunBudgetBatch budget;
    ActionRegistry actions;
    std::vector<std::unique_ptr<CModelCollectionItem>> slots;
};

} // namespace

namespace
{

// Passes the collection's count changes on as a plain event.
class CCountChangedRelay
{
protected:
    explicit CCountChangedRelay(CSkinCollectionBase& collection)
        : collection(collection), listener(this, &CCountChangedRelay::OnCountChanged)
    {
        collection.GetCountChangedEvent().AddListener(listener);
    }
    ~CCountChangedRelay() { collection.GetCountChangedEvent().RemoveListener(listener); }

    void OnCountChanged(int) { event.Notify(); }

    CSkinCollectionBase& collection;
    Core::CEventProvider event;
    Core::TArgCommand<CCountChangedRelay, int> listener;
};

// id.count of a COLLECTION: writing it sets the number of items. The model destroys it
// before the collection, which was entered first.
class CCollectionCountParam
    : private CCountChangedRelay,
      public DataModel::Objects::TCaptureValueWrapper<CSkinCollection, IConstParamInfo, CParamInfo, int, int>
{
public:
    explicit CCollectionCountParam(CSkinCollection& collection)
        : CCountChangedRelay(collection),
          TCaptureValueWrapper(&collection, &CSkinCollectionBase::GetCount, &CSkinCollection::SetCount, &event)
    {
    }
};

// id.count of a FOREACH, read-only.
class CForEachCountParam
    : private CCountChangedRelay,
      public DataModel::Objects::TConstCaptureValueWrapper<CForEachSkinCollection, IConstParamInfo, CParamInfo, int>
{
public:
    explicit CForEachCountParam(CForEachSkinCollection& collection)
        : CCountChangedRelay(collection),
          TConstCaptureValueWrapper(&collection, &CSkinCollectionBase::GetCount, &event)
    {
    }
};

class CCollectionCountCommand : public Core::TIReturnCommand<bool>
{
public:
    CCollectionCountCommand(CSkinCollection& collection, int count) : collection(collection), count(count) {}
    bool Execute() override
    {
        collection.SetCount(count);
        return true;
    }

private:
    CSkinCollection& collection;
    int count;
};

// Connects a for-each to one source collection by id; reports and fails when there is none.
class CForEachSourceCommand : public Core::TIReturnCommand<bool>
{
public:
    CForEachSourceCommand(IAppObjectsDictionary* objects, CForEachSkinCollection& target, const std::string& id)
        : objects(objects), target(target), id(id)
    {
    }
    bool Execute() override
    {
        DataModel::IConstCollection* source =
            objects != nullptr ? GetConstCollectionById(*objects, id.c_str(), true) : nullptr;
        if (source != nullptr)
            target.AddSource(id.c_str(), *source);
        return source != nullptr;
    }

private:
    IAppObjectsDictionary* objects;
    CForEachSkinCollection& target;
    std::string id;
};

// A cap on counts read from a skin: larger values are cut with a warning.
int CappedCount(CSkinModelFactory& factory, const char* id, const char* what, int value)
{
    if (value <= CountCap)
        return value;
    factory.LogWarning(std::string("collection '") + (id != nullptr ? id : "") + "': " + what + " " +
                       std::to_string(value) + " is above " + std::to_string(CountCap) + ", kept at " +
                       std::to_string(CountCap));
    return CountCap;
}

} // namespace

// Pre-parse: the element's copy rides with the recording of its content.
bool CSkinModelFactory::PreCollectionStart(const Attributes& attributes)
{
    if (skinParser == nullptr)
        return true;
    auto root = std::make_unique<Containers::CNamedAttributes>();
    for (const SAttributeRule* rule : kRecordedRootRules)
        if (const char* text = ReadAttribute(attributes, {rule->name, ERead::kText}).text)
            root->SetValue(rule->name, text);
    skinParser->BeginRecordingContent(root.get());
    recordedRoots.push_back(std::move(root));
    const char* id = ModelAttributes::ReadText(attributes, kId);
    const bool exposed = ReadAttribute(attributes, kExposed).flag;
    if (!ModelAttributes::IsEmptyText(id) && (exposed || ReadAttribute(attributes, kPersistent).flag))
    {
        const std::string count = std::string(id) + ".count";
        RecordName(count.c_str());
        if (exposed && scriptFilter != nullptr)
            scriptFilter->Expose(count.c_str());
    }
    return true;
}

namespace
{

// Ends a pre-parse recording: the content (null when none) and the element's copy, which
// leaves `roots`.
std::unique_ptr<IParsedTemplate> TakeRecording(CSkinParser& parser,
                                               std::list<std::unique_ptr<Containers::CNamedAttributes>>& roots,
                                               std::unique_ptr<Containers::CNamedAttributes>& root)
{
    void* owner = nullptr;
    std::unique_ptr<IParsedTemplate> content(parser.EndRecordingContent(&owner));
    for (auto it = roots.begin(); it != roots.end(); ++it)
        if (it->get() == owner)
        {
            root = std::move(*it);
            roots.erase(it);
            break;
        }
    return content;
}

// Hands `items` to the collection being read, which stops being the current one; without
// one the factory is destroyed.
template <class Collection>
bool HandItemFactoryTo(Collection*& current, ISkinCollectionItemFactory* items)
{
    Collection* collection = std::exchange(current, nullptr);
    if (collection == nullptr)
        delete items;
    else
        collection->SetItemFactory(items);
    return true;
}

} // namespace

bool CSkinModelFactory::PreCollectionEnd()
{
    if (skinParser == nullptr)
        return true;
    std::unique_ptr<Containers::CNamedAttributes> root;
    std::unique_ptr<IParsedTemplate> content = TakeRecording(*skinParser, recordedRoots, root);
    if (!content || !root)
        return true;
    const std::string prefix = ItemPrefix(*root);
    const char* idText = ModelAttributes::ReadText(*root, kId);
    const std::string id = idText != nullptr ? idText : "";
    int maxCount = ReadAttribute(*root, kPreprocessMaxCount).integer;
    const bool preprocessAll = ReadAttribute(*root, kPreprocessAll).flag;
    if (preprocessAll && maxCount < 0)
        LogWarning("line " + std::to_string(skinParser->GetCurrentLine()) +
                   ": static requires valid finite max_count value. directive ignored");
    Containers::CNamedAttributes variables;
    const std::string idName = prefix + "_id";
    const std::string indexName = prefix + "_index";
    variables.SetValue(idName.c_str(), (id + "[]").c_str());
    variables.SetValue(indexName.c_str(), "0");
    Replay(*content, *skinParser, variables);
    if (preprocessAll && maxCount > 0)
    {
        maxCount = CappedCount(*this, id.c_str(), "preprocess_all max_count", maxCount);
        for (int i = 0; i < maxCount; ++i)
        {
            variables.SetValue(indexName.c_str(), std::to_string(i).c_str());
            Replay(*content, *skinParser, variables);
        }
    }
    return true;
}

bool CSkinModelFactory::PreForEachEnd()
{
    if (skinParser == nullptr)
        return true;
    std::unique_ptr<Containers::CNamedAttributes> root;
    std::unique_ptr<IParsedTemplate> content = TakeRecording(*skinParser, recordedRoots, root);
    if (!content || !root)
        return true;
    const std::string prefix = ItemPrefix(*root);
    const char* idText = ModelAttributes::ReadText(*root, kId);
    const std::string id = idText != nullptr ? idText : "";
    Containers::CNamedAttributes variables;
    const std::string idName = prefix + "_id";
    variables.SetValue(idName.c_str(), (id + "[]").c_str());
    variables.SetValue((prefix + "_index").c_str(), "0");
    for (const std::string& source : ModelAttributes::SplitList(ModelAttributes::ReadText(*root, kCollectionId)))
        variables.SetValue((source + "_" + idName).c_str(), (source + "[]").c_str());
    Replay(*content, *skinParser, variables);
    return true;
}

bool CSkinModelFactory::StartCollection(const Attributes& attributes)
{
    if (skinParser != nullptr)
        skinParser->BeginRecordingContent(nullptr);
    const char* id = ModelAttributes::ReadText(attributes, kId);
    if (ModelAttributes::IsEmptyText(id))
    {
        LogError("Cannot create collection, id field is empty.");
        return false;
    }
    if (skinModel == nullptr)
        return false;
    importMask = ImportMaskOf(attributes);
    auto* collection = new CSkinCollection(id);
    currentCollection = collection;
    currentForEach = nullptr;
    if (const char* itemName = ModelAttributes::ReadText(attributes, kItemName))
        collection->SetItemName(itemName);
    // A refused id (reported by the dictionary) fails the element; the model still owns it.
    bool result = skinModel->AddConnectedCollection(id, collection, nullptr, 1);
    ProcessPersistentAndExposed(id, attributes);
    const std::string countName = std::string(id) + ".count";
    if (!preParsed && ReadAttribute(attributes, kExposed).flag && scriptFilter != nullptr)
        scriptFilter->Expose(countName.c_str());

    const int minCount = ReadAttribute(attributes, kMinCount).integer;
    const auto givenMax = ReadAttribute(attributes, kMaxCount);
    int maxCount = givenMax.integer;
    if (givenMax.present)
        maxCount = CappedCount(*this, id, "max_count", maxCount);
    collection->SetCountLimits(minCount, maxCount);
    int initial = ReadAttribute(attributes, kCount).integer;
    if (initial < minCount)
        initial = minCount;
    if (initial > maxCount)
        initial = maxCount;
    initial = CappedCount(*this, id, "count", initial);

    // The collection's own wrapper: its count event carries the count, and it keeps the descriptor.
    if (const std::string name = DerivedParams::NameFor(*this, attributes, nullptr, "count"); !name.empty())
    {
        CParamInfo info(2, 0, 0, 0);
        const bool described = DerivedParams::PrepareCountInfo(*this, attributes, name, minCount, maxCount, initial, info);
        auto* count = new CCollectionCountParam(*collection);
        count->GetInfo() = info;
        const bool added = skinModel->AddParam(name.c_str(), count, objectFilter, 1);
        if (described && added)
            collection->SetCountInfo(&count->GetInfo());
        result = described && added && result;
    }
    AddCollection(collection);
    AddCollectionCountCommand(new CCollectionCountCommand(*collection, initial));
    return result;
}

bool CSkinModelFactory::StartForEach(const Attributes& attributes)
{
    if (skinParser != nullptr)
        skinParser->BeginRecordingContent(nullptr);
    const char* sources = ModelAttributes::ReadText(attributes, kCollectionId);
    if (sources == nullptr)
    {
        LogError("Cannot create \"foreach\" collection, collection_id field is empty.");
        return false;
    }
    if (skinModel == nullptr)
        return false;
    const char* idText = ModelAttributes::ReadText(attributes, kId);
    const std::string id = idText != nullptr ? idText : "";
    importMask = ImportMaskOf(attributes);
    auto* collection = new CForEachSkinCollection(id.c_str());
    currentForEach = collection;
    currentCollection = nullptr;
    if (const char* itemName = ModelAttributes::ReadText(attributes, kItemName))
        collection->SetItemName(itemName);
    bool result = true;
    if (!id.empty())
        result = skinModel->AddConnectedConstCollection(id.c_str(), collection, nullptr, 1);
    else
        skinModel->AddDisconnect(collection, 1);
    const std::string countName = id + ".count";
    if (!id.empty() && ReadAttribute(attributes, kExposed).flag && scriptFilter != nullptr)
        scriptFilter->Expose(countName.c_str());
    if (const std::string name = DerivedParams::NameFor(*this, attributes, nullptr, "count"); !name.empty())
    {
        const DerivedParams::SFixed fixed{.suffix = "count",
                                          .type = DerivedParams::EParamType::kInteger,
                                          .min = 0,
                                          .max = 2147483647.0,
                                          .defaultValue = static_cast<double>(collection->GetCount()),
                                          .noAttributes = true};
        CParamInfo info(2, 0, 0, 0);
        DerivedParams::PrepareInfo(*this, attributes, nullptr, fixed, name, info);
        auto* count = new CForEachCountParam(*collection);
        count->GetInfo() = info;
        result = skinModel->AddConstParam(name.c_str(), count, objectFilter, 1) && result;
    }
    for (const std::string& source : ModelAttributes::SplitList(sources))
        AddPreLinkCommand(new CForEachSourceCommand(objects, *collection, source));
    AddCollection(collection);
    return result;
}

ISkinCollectionItemFactory* CSkinModelFactory::TakeRecordedItemFactory()
{
    if (skinParser == nullptr)
        return nullptr;
    std::unique_ptr<IParsedTemplate> content(skinParser->EndRecordingContent(nullptr));
    // An element without content has no items to build.
    auto* recorded = dynamic_cast<CTemplateNode*>(content.get());
    if (!content || (recorded != nullptr && recorded->GetChildren().empty()))
        return nullptr;
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    return new CSkinModelCollectionItemFactory(model, content.release(), skinParser->CreateContext(importMask),
                                               applicationActions, skinParser->GetRunBudget());
}

bool CSkinModelFactory::EndCollection()
{
    if (ISkinCollectionItemFactory* items = TakeRecordedItemFactory())
        return AttachCollectionItemFactory(items);
    return true;
}

bool CSkinModelFactory::EndForEach()
{
    if (ISkinCollectionItemFactory* items = TakeRecordedItemFactory())
        return AttachForEachItemFactory(items);
    return true;
}

bool CSkinModelFactory::AttachCollectionItemFactory(ISkinCollectionItemFactory* items)
{
    return HandItemFactoryTo(currentCollection, items);
}

bool CSkinModelFactory::AttachForEachItemFactory(ISkinCollectionItemFactory* items)
{
    return HandItemFactoryTo(currentForEach, items);
}

} // namespace Velmo::AppEngine
