#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Command.h"

namespace Velmo::Core
{
class IMessageLog;
class ICapture;
class IEnable;
class IRefreshTime;
class IEventProvider;
} // namespace Velmo::Core

namespace Velmo::DataModel
{
class IObjectInfo;
class IReverse;
class IDestroyNotifier;
} // namespace Velmo::DataModel

namespace Velmo::DataModel::Objects
{
class IParamInfo;
class CParamValueToText;
class CParamDataToText;
class CStringInfo;
class CParamTextEnumValueBuilderString;
} // namespace Velmo::DataModel::Objects

namespace Velmo::AppEngine
{

class CSkinParser;
class ISkinModel;
class IAppObjectsDictionary;
class IAppScriptEngineFactory;
class IAppScriptEngine;
class CModelState;
class CSkinCollectionBase;
class CSkinCollection;
class CForEachSkinCollection;
class ISkinCollectionItemFactory;

class CSkinModelFactory;

// One registered action type: the factory (owned or not) and the model factory it serves
// (null for cloned entries, which cannot pre-parse).
class CCustomActionFactoryEntry
{
public:
    CCustomActionFactoryEntry(const char* typeName, ICustomActionFactory* factory, bool owned, CSkinModelFactory* model);
    CCustomActionFactoryEntry(const CCustomActionFactoryEntry&) = delete;
    CCustomActionFactoryEntry& operator=(const CCustomActionFactoryEntry&) = delete;
    ~CCustomActionFactoryEntry();

    ICustomActionFactory* GetFactory() const { return factory; }
    CSkinModelFactory* GetModelFactory() const { return modelFactory; }
    // A new action of this type, owned by the caller, or null.
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) const;
    // Pre-parse: a throw-away action connects to the pre-parse model, so that every id it
    // asks for becomes a required object. False without model factory or action.
    bool PreParse(const Containers::IConstNamedAttributes& attributes) const;
    // Main pass: the action, registered under its "id" and connected at link time.
    bool BuildAction(const Containers::IConstNamedAttributes& attributes) const;

private:
    std::string typeName;
    ICustomActionFactory* factory;
    bool owned;
    CSkinModelFactory* modelFactory;
};

// At least two characters, a single quote first and last.
bool IsQuotedLiteral(const char* text);

// Files that handlers read are at most this large.
constexpr long MaxHandlerTextFileSize = 16L * 1024 * 1024;

// Reads a whole file for a handler: `text` gets its bytes, or stays empty (nullopt) for an
// empty file. A file that cannot be opened or read, or is larger than
// MaxHandlerTextFileSize, logs an error and yields false.
bool ReadTextFile(const char* path, std::optional<std::string>& text, Core::IMessageLog* log);

using ActionRegistry = std::unordered_map<std::string, std::unique_ptr<CCustomActionFactoryEntry>>;
// The action types a hosting application offers: (type name, factory); factories not owned.
using ActionFactoryList = std::vector<std::pair<std::string, ICustomActionFactory*>>;

// Turns the model section of a skin or model document into objects of a skin model. The
// factory registers a handler per model tag with the parser, keeps what the handlers share
// while a document is read (variables, action registries, the names of persistent objects,
// commands deferred to the build) and builds the model in fixed phases at the end.
//
// One thread (the loading thread), no lock. The parser, the log and the models are not
// owned and outlive the factory. Not copyable.
class CSkinModelFactory : public virtual ICustomAppModel
{
public:
    using BoolCommand = Core::TIReturnCommand<bool>;

    // `targetModel` (may be null) is the model that a collection item publishes into.
    // `registerHandlers`: the model tags' handlers go to the parser now, for an owner that plays
    // content through the parser as it is; an owner that registers them itself before every
    // parse (the UI elements handler) leaves them out.
    CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* skinModel, ISkinModel* targetModel,
                      bool registerHandlers = true);
    CSkinModelFactory(const CSkinModelFactory&) = delete;
    CSkinModelFactory& operator=(const CSkinModelFactory&) = delete;
    virtual ~CSkinModelFactory();

    // Forwards to the target model, or the skin model; returns the factory replaced.
    virtual IAppScriptEngineFactory* SetScriptEngineFactory(IAppScriptEngineFactory* factory);

    bool RegisterActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned) override;
    void SetVariable(const char* name, const char* value) override;
    // The same refusal rules, for the built-in types (GUI actions).
    bool RegisterBuiltInActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned);
    // Registers a clone of every factory of `source` in the application registry (owned, no
    // back pointer, no log).
    void CloneActionFactories(const ActionRegistry& source);
    // The application registry first, then the built-in one; null when neither holds it.
    const CCustomActionFactoryEntry* FindActionFactory(const char* typeName) const;
    const ActionRegistry& GetActionFactories() const { return applicationActions; }

    // The passes and the build.
    bool PreParseModel(const char* path);
    bool ParseModel(const char* path, bool preParseFirst);
    bool BuildModel();
    // MODEL start: the partial-build flag, the model switched off until the build, the
    // script engine settings and the model's name.
    bool StartModel(const Containers::IConstNamedAttributes& attributes, bool partial);
    void RegisterModelTagHandlers();
    void RegisterPreParseTagHandlers();

    // Caches the dictionary and filters of `model`, or of the skin model when null.
    void SetTargetModel(ISkinModel* model);
    // Clears the persistent names, the pre-parsed flag and the script source counter, and
    // destroys the pending pre-link, collection-count and link commands.
    void Reset();

    // Deferred work; the factory owns the commands.
    void AddPreLinkCommand(BoolCommand* command) { preLinkCommands.emplace_back(command); }
    void AddCollectionCountCommand(BoolCommand* command) { collectionCountCommands.emplace_back(command); }
    void AddLinkCommand(BoolCommand* command) { linkCommands.emplace_back(command); }
    void AddPostBuildCommand(BoolCommand* command) { postBuildCommands.emplace_back(command); }
    void AddCollection(CSkinCollectionBase* collection) { collections.push_back(collection); }

    // A state applied by the build (not owned; null for none).
    void SetPendingModelState(CModelState* state) { pendingModelState = state; }
    void SetEnableAtEnd(bool enable) { enableAtEnd = enable; }
    void SetPartialBuild(bool partial) { partialBuild = partial; }

    Core::IMessageLog* GetMessageLog() const { return messageLog; }
    CSkinParser* GetParser() const { return skinParser; }
    ISkinModel* GetSkinModel() const { return skinModel; }
    ISkinModel* GetTargetModel() const { return targetModel; }
    // Where built objects go: the target model while one is set, else the skin model. A
    // collection item's target is its owner's model, which outlives the item's widgets: what
    // holds a widget, cell, drawer or menu of the item goes in the skin model instead.
    ISkinModel* GetBuildModel() const { return targetModel != nullptr ? targetModel : skinModel; }
    IAppObjectsDictionary* GetObjectsDictionary() const { return objects; }
    CSkinModelExposure* GetObjectFilter() const { return objectFilter; }
    // Whether the object filter accepts `id`: a handler builds only the objects it accepts
    // (without a filter every id is accepted).
    bool AcceptsId(const char* id) const { return objectFilter == nullptr || objectFilter->IsExposed(id); }
    // AcceptsId for the object of the element being handled: an element whose object the skin
    // does not ask for is skipped, and its attributes are not judged.
    bool BuildsElementObject(const char* id);
    CSkinModelExposure* GetScriptFilter() const { return scriptFilter; }
    CSkinModelExposure& GetPersistentNames() { return persistentNames; }
    const Containers::IConstNamedAttributes& GetVariables() const { return variables; }
    bool IsPreParsed() const { return preParsed; }

    // Shared services of the tag handlers.
    // "persistent" true: the id becomes a persistent name; "exposed" true: the id joins
    // the script filter unless a pre-parse did that already.
    void ProcessPersistentAndExposed(const char* id, const Containers::IConstNamedAttributes& attributes);
    // Every ";"-separated piece of `text` (untrimmed) into `names`, or the object filter.
    void AddIdList(const char* text, ISkinModelExposure* names = nullptr);
    // The value of a text rule's attribute (under `prefix`), when present, as one name into the
    // object filter.
    void RecordAttributeId(const Containers::IConstNamedAttributes& attributes,
                           const ModelAttributes::SAttributeRule& rule, const std::string& prefix = std::string());
    void AddPersistentName(const char* name) { persistentNames.Expose(name); }
    // The script engine of the target model, else the skin model; the first may create it.
    IAppScriptEngine* GetOrCreateScriptEngine();
    IAppScriptEngine* GetScriptEngine() const;
    int GetImportMask() const { return importMask; }

    // Readers of the attribute groups most tags share; every attribute name is read after
    // `prefix` (null: none). False when an error was logged. Derived params are named by
    // the element's "id", a point and the prefixed attribute name, and made only when the
    // object filter accepts that name.
    bool ReadObjectInfoAttributes(DataModel::IObjectInfo& info, const Containers::IConstNamedAttributes& attributes,
                                  const char* prefix);
    bool ReadDerivedInfoAttributes(DataModel::IObjectInfo& info,
                                   const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadParamRangeAttributes(DataModel::Objects::IParamInfo& info,
                                  const Containers::IConstNamedAttributes& attributes, const char* name);
    bool ProcessEnabledAttribute(Core::IEnable& object, const Containers::IConstNamedAttributes& attributes,
                                 const char* prefix);
    // `name` null reads "refresh_time_ms".
    bool ProcessRefreshTimeAttribute(Core::IRefreshTime& object, const Containers::IConstNamedAttributes& attributes,
                                     const char* name);
    bool ProcessReverseAttribute(DataModel::IReverse& object, const Containers::IConstNamedAttributes& attributes,
                                 const char* prefix);
    bool ReadValueFormatAttributes(DataModel::Objects::CParamValueToText& valueToText,
                                   const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadDataToTextAttributes(DataModel::Objects::CParamDataToText& dataToText,
                                  const Containers::IConstNamedAttributes& attributes, const char* prefix);
    bool ReadStringInfoAttributes(DataModel::Objects::CStringInfo& info,
                                  const Containers::IConstNamedAttributes& attributes, const char* prefix);

    // "from" and "to" (or "id1" and "id2") into `first` and `second`; false, with a message
    // naming the current tag and the missing attribute, unless both are present.
    bool CheckLinkAttributes(const Containers::IConstNamedAttributes& attributes, std::string& first,
                             std::string& second);
    bool CheckConnectionAttributes(const Containers::IConstNamedAttributes& attributes, std::string& first,
                                   std::string& second);

    // The param descriptor reader of PARAM and of the tags that describe axes. `owner`
    // (may be null) is the object holding `info`: objects made over the descriptor let go
    // of it when the owner goes. The number format the value text starts from is
    // `numberFormat` (null: "%.1f"); the skin's format attributes change it. The strings
    // derived from the descriptor (enumeration names, number format) are named after the
    // element's id, a "." and the prefix; `objectName` (when given) names them instead, with
    // a "." of its own: several objects of one element can then each have theirs.
    bool ReadParamInfoAttributes(DataModel::Objects::IParamInfo& info,
                                 const Containers::IConstNamedAttributes& attributes, const char* prefix,
                                 DataModel::IDestroyNotifier* owner = nullptr, const char* numberFormat = nullptr,
                                 const char* objectName = nullptr);

    // Actions, triggers and invokes.
    // Registers every listed factory that is not null in the application registry (not
    // owned); called before a document is parsed.
    void ImportActionFactories(const ActionFactoryList& factories);
    // The capture of the widget hosting the skin (not owned, may be null; set before the
    // model is parsed, and it must outlive the skin model); action triggers nest their runs
    // in its gestures, and MODEL builds the GUI capture objects over it.
    void SetGuiCapture(Core::ICapture* capture) { guiCapture = capture; }
    // Selectors and collections.
    // Hands a collection-item factory made elsewhere (the UI side) to the COLLECTION or
    // FOREACH being read, which takes it over; without one the factory is destroyed.
    bool AttachCollectionItemFactory(ISkinCollectionItemFactory* factory);
    bool AttachForEachItemFactory(ISkinCollectionItemFactory* factory);
    bool PreCollectionStart(const Containers::IConstNamedAttributes& attributes);
    bool PreCollectionEnd();
    bool PreForEachEnd();
    bool StartCollection(const Containers::IConstNamedAttributes& attributes);
    bool EndCollection();
    bool StartForEach(const Containers::IConstNamedAttributes& attributes);
    bool EndForEach();
    bool StartParamSelector(const Containers::IConstNamedAttributes& attributes);
    bool StartConstParamSelector(const Containers::IConstNamedAttributes& attributes);
    bool StartStringSelector(const Containers::IConstNamedAttributes& attributes);
    bool StartConstStringSelector(const Containers::IConstNamedAttributes& attributes);
    bool StartPropertySelector(const Containers::IConstNamedAttributes& attributes);
    bool StartConstPropertySelector(const Containers::IConstNamedAttributes& attributes);

    void LogError(const std::string& text) const { Log(0, text); }
    void LogWarning(const std::string& text) const { Log(1, text); }
    void LogInfo(const std::string& text) const { Log(2, text); }

private:
    void Log(int type, const std::string& text) const;
    // Ends the parse run under way with `text` as its report line (CSkinParser::StopRun);
    // without a parser, logs it.
    void StopRun(const std::string& text);
    void PushVariables();
    void RecordName(const char* name);
    void RecordList(const char* list);
    void RecordListAttribute(const Containers::IConstNamedAttributes& attributes,
                             const ModelAttributes::SAttributeRule& rule);
    void RecordRequires(const char* list);
    void RecordObjectFlags(const Containers::IConstNamedAttributes& attributes);
    bool RegisterEntry(ActionRegistry& registry, const char* typeName, ICustomActionFactory* factory, bool owned,
                       CSkinModelFactory* back);
    static bool RunAndClear(std::list<std::unique_ptr<BoolCommand>>& commands);

    bool OnModelStart(const Containers::IConstNamedAttributes& attributes) { return StartModel(attributes, false); }

    // Pre-parse handlers.
    bool PreModel(const Containers::IConstNamedAttributes& attributes);
    bool PreObjectFlags(const Containers::IConstNamedAttributes& attributes);
    bool PreParamId(const Containers::IConstNamedAttributes& attributes);
    bool PreCurveId(const Containers::IConstNamedAttributes& attributes);
    bool PreCurveValueParam(const Containers::IConstNamedAttributes& attributes);
    bool PreSurfaceValueParam(const Containers::IConstNamedAttributes& attributes);
    bool PreObjectAndParamIds(const Containers::IConstNamedAttributes& attributes);
    bool PreStringAndParamIds(const Containers::IConstNamedAttributes& attributes);
    bool PreExposedObjects(const Containers::IConstNamedAttributes& attributes);
    bool PreGroup(const Containers::IConstNamedAttributes& attributes);
    bool PreScript(const Containers::IConstNamedAttributes& attributes);
    bool PreAction(const Containers::IConstNamedAttributes& attributes);
    bool PreLink(const Containers::IConstNamedAttributes& attributes);

    // Main-pass tag handlers.
    bool StartParam(const Containers::IConstNamedAttributes& attributes);
    bool StartString(const Containers::IConstNamedAttributes& attributes);
    bool StartTimer(const Containers::IConstNamedAttributes& attributes);
    bool StartGroup(const Containers::IConstNamedAttributes& attributes);
    bool StartFormulaParam(const Containers::IConstNamedAttributes& attributes);
    bool StartParamLink(const Containers::IConstNamedAttributes& attributes);
    bool StartParamAnimatedLink(const Containers::IConstNamedAttributes& attributes);
    bool StartParamToStringLink(const Containers::IConstNamedAttributes& attributes);
    bool StartCurveLink(const Containers::IConstNamedAttributes& attributes);
    bool StartStringLink(const Containers::IConstNamedAttributes& attributes);
    bool StartSurfaceLink(const Containers::IConstNamedAttributes& attributes);
    bool StartPropertyLink(const Containers::IConstNamedAttributes& attributes);
    bool StartParamConnection(const Containers::IConstNamedAttributes& attributes);
    // A param link's curve: the function of "formula" (over "variable", default "x") or
    // else the response curve; false, with a message, for a formula that does not build.
    template <class Link>
    bool ApplyLinkCurve(Link& link, const Containers::IConstNamedAttributes& attributes);
    // id.mode over a link's or connection's diff flag, when the filter wants it.
    template <class Link>
    bool AddModeParam(Link& link, const Containers::IConstNamedAttributes& attributes);
    template <class Link, class Source, class Target>
    Link* MakeSingleLink(const Containers::IConstNamedAttributes& attributes, Link* link);
    bool StartProperty(const Containers::IConstNamedAttributes& attributes);
    bool StartPersistentObjects(const Containers::IConstNamedAttributes& attributes);
    bool StartExposedObjects(const Containers::IConstNamedAttributes& attributes);
    bool StartParamAnimator(const Containers::IConstNamedAttributes& attributes);
    bool StartCurveValueParam(const Containers::IConstNamedAttributes& attributes);
    bool StartSurfaceValueParam(const Containers::IConstNamedAttributes& attributes);
    bool PreFormulaParam(const Containers::IConstNamedAttributes& attributes);
    bool PreFormulaCurve(const Containers::IConstNamedAttributes& attributes);
    bool PreFormulaSurface(const Containers::IConstNamedAttributes& attributes);
    bool PreActionTrigger(const Containers::IConstNamedAttributes& attributes);
    // Every identifier of the formula (of 0, 1 or 2 variables) becomes a required object;
    // a formula that does not build is reported under `label` and gives false.
    bool RequireFormulaIdentifiers(const std::string& label, const char* formula, int variables);
    // The pre-parse step of a formula object with that many variables.
    bool PreFormulaObject(const Containers::IConstNamedAttributes& attributes, int variables);
    bool PreMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool PreConnection(const Containers::IConstNamedAttributes& attributes);
    bool CheckPairAttributes(const Containers::IConstNamedAttributes& attributes,
                             const ModelAttributes::SAttributeRule& firstRule,
                             const ModelAttributes::SAttributeRule& secondRule, const char* words, std::string& first,
                             std::string& second);
    bool PreInvokeAction(const Containers::IConstNamedAttributes& attributes);

    // Actions, triggers and invokes.
    bool StartAction(const Containers::IConstNamedAttributes& attributes);
    bool StartActionTrigger(const Containers::IConstNamedAttributes& attributes);
    bool StartInvokeAction(const Containers::IConstNamedAttributes& attributes);
    // The script text compiled by the model's engine (null when it cannot be, or in a
    // partial build); `objectId` may be null.
    Core::ICommand* CompileScript(IAppScriptEngine* engine, const char* text, const char* objectId);
    Core::ICapture* guiCapture = nullptr;
    // Multi links, curves and surfaces, formula curves and surfaces, model settings,
    // scripts and worker models.
    template <class Link, class Source, class Target>
    bool ConnectMultiLink(Link& link, const Containers::IConstNamedAttributes& attributes);
    bool StartParamMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool StartCurveMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool StartStringMultiLink(const Containers::IConstNamedAttributes& attributes);
    bool StartCurve(const Containers::IConstNamedAttributes& attributes);
    bool StartSurface(const Containers::IConstNamedAttributes& attributes);
    template <class Recorder, class Source>
    bool SetUpRecorder(Recorder* recorder, const char* id, const Containers::IConstNamedAttributes& attributes,
                       const char* sourceAttribute);
    bool StartCurveFromParamOverTime(const Containers::IConstNamedAttributes& attributes);
    bool StartSurfaceFromCurveOverTime(const Containers::IConstNamedAttributes& attributes);
    bool StartFormulaCurve(const Containers::IConstNamedAttributes& attributes);
    bool StartFormulaSurface(const Containers::IConstNamedAttributes& attributes);
    // MODEL start: the refresh periods of the objects made so far, "alive" and, with a GUI
    // capture, "gui.BeginCapture", "gui.EndCapture" and "gui.capturing".
    bool ApplyModelSettings(const Containers::IConstNamedAttributes& attributes);
    bool StartScript(const Containers::IConstNamedAttributes& attributes);
    bool StartScriptObjectClass(const Containers::IConstNamedAttributes& attributes);
    bool StartWorkerModel(const Containers::IConstNamedAttributes& attributes);
    // The build's script phases: before the collections, then after the objects are stored.
    bool PreCompileScriptModel();
    bool CompileScriptModel();
    // A param's value-changed script.
    void AttachValueChangedScript(const char* id, Core::IEventProvider& valueChanged,
                                  const Containers::IConstNamedAttributes& attributes);

    CModelState* pendingModelState = nullptr;
    std::list<std::unique_ptr<BoolCommand>> preLinkCommands;
    std::list<CSkinCollectionBase*> collections;
    std::list<std::unique_ptr<BoolCommand>> collectionCountCommands;
    std::list<std::unique_ptr<BoolCommand>> linkCommands;
    std::list<std::unique_ptr<BoolCommand>> postBuildCommands;
    CSkinModelExposure persistentNames{0};
    Core::IMessageLog* messageLog;
    CSkinParser* skinParser;
    ISkinModel* skinModel;
    ISkinModel* targetModel = nullptr;
    IAppObjectsDictionary* objects = nullptr;
    CSkinModelExposure* objectFilter = nullptr;
    CSkinModelExposure* scriptFilter = nullptr;
    bool preParsed = false;
    Containers::CNamedAttributes variables;
    std::unordered_map<std::string, int> scriptSourceCounter;
    ActionRegistry applicationActions;
    ActionRegistry builtInActions;
    int importMask = 0;
    bool enableAtEnd = true;
    bool partialBuild = false;

    // Collections being read, and the element copies that pre-parse recordings carry.
    ISkinCollectionItemFactory* TakeRecordedItemFactory();
    CSkinCollection* currentCollection = nullptr;
    CForEachSkinCollection* currentForEach = nullptr;
    std::list<std::unique_ptr<Containers::CNamedAttributes>> recordedRoots;
};

} // namespace Velmo::AppEngine
