/*
 * Turns a MODEL document into a built and linked skin model, using up to two parser passes. The
 * optional first pass registers the Pre handlers, which record in the model's filters the ids that
 * other elements, scripts or flags need. The second registers the Start handlers, which make the
 * accepted objects and queue commands for work that must wait. The closing MODEL tag runs
 * BuildModel, which executes those queues in a fixed order around script compilation. With a
 * target model set, objects and filters belong to that collection item instead of the main model.
 */
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"

#include "Velmo/Core/CLocale.h"
#include "Velmo/System/SafeFileRead.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "Velmo/AppEngine/Actions/LoadURLAction.h"
#include "Velmo/AppEngine/Actions/PCAnalyzeAction.h"
#include "Velmo/AppEngine/Actions/PCMapActions.h"
#include "Velmo/AppEngine/Actions/ScanDirectoryAction.h"
#include "Velmo/AppEngine/Actions/SequenceAction.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Collections/SkinCollection.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/BuiltInActions.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Math/FormulaBuilders.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using ModelAttributes::ERead;
using ModelAttributes::ReadAttribute;
using ModelAttributes::ReadText;
using ModelAttributes::SAttributeRule;
namespace Rules = ModelAttributes::Rules;

// Registers the model's own action types in the factory's built-in registry, in this order:
// "PCAnalyze", "PCSynthesize", "PCProject", "ScanDirectory", "Sequence", "LoadURL" (each a
// new factory the registry owns).
void RegisterModelActionFactories(CSkinModelFactory& factory)
{
    // The true argument passes ownership. The results can be ignored because a refused
    // registration deletes an owned factory by itself.
    factory.RegisterBuiltInActionFactory("PCAnalyze", new ModelActions::CPCAnalyzeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCSynthesize", new ModelActions::CPCSynthesizeActionFactory(), true);
    factory.RegisterBuiltInActionFactory("PCProject", new ModelActions::CPCProjectActionFactory(), true);
    factory.RegisterBuiltInActionFactory("ScanDirectory", new ModelActions::CScanDirectoryActionFactory(), true);
    factory.RegisterBuiltInActionFactory("Sequence", new ModelActions::CSequenceActionFactory(), true);
    factory.RegisterBuiltInActionFactory("LoadURL", new ModelActions::CLoadURLActionFactory(), true);
}

} // namespace

bool IsQuotedLiteral(const char* text)
{
    if (text == nullptr)
        return false;
    const std::size_t length = std::strlen(text);
    // The length test keeps a single quote character from matching as both opening and closing
    // quote: ' is not a literal, while '' is an empty one.
    return length >= 2 && text[0] == '\'' && text[length - 1] == '\'';
}

// Has three outcomes: false with a logged message on failure, true with `text` unset for an empty
// file, and true with the content otherwise. Callers must therefore allow for an unset text after
// success. A null path is treated as an empty name.
bool ReadTextFile(const char* path, std::optional<std::string>& text, Core::IMessageLog* log)
{
    text.reset();
    const std::string name = path != nullptr ? path : "";
    std::string bytes;
    // Through the safe reader: a FIFO or device named by a skin never blocks the GUI thread.
    const auto result =
        CoreUtilities::ReadRegularFile(name.c_str(), static_cast<std::size_t>(MaxHandlerTextFileSize), bytes);
    if (result != CoreUtilities::EFileReadResult::Ok)
    {
        std::string message = "Failed to load file '" + name + "'";
        // A missing file replaces the whole message, while the size and file-type cases extend the
        // general one; any other failure keeps it unchanged. The size is spelled out in the text
        // and does not follow MaxHandlerTextFileSize if that changes.
        if (result == CoreUtilities::EFileReadResult::Missing)
            message = "Failed to open file '" + name + "'";
        else if (result == CoreUtilities::EFileReadResult::TooLarge)
            message += ": larger than 16 MiB";
        else if (result == CoreUtilities::EFileReadResult::NotRegular)
            message += std::string(": ") + CoreUtilities::DescribeFileReadResult(result);
        if (log != nullptr)
            log->LogMessage(0, message.c_str(), 0);
        return false;
    }
    if (!bytes.empty())
        text = std::move(bytes);
    return true;
}

// The back pointer to the model factory may be null, as it is for entries made by
// CloneActionFactories.
CCustomActionFactoryEntry::CCustomActionFactoryEntry(const char* typeName, ICustomActionFactory* factory, bool owned,
                                         CSkinModelFactory* model)
    : typeName(typeName != nullptr ? typeName : ""), factory(factory), owned(owned), modelFactory(model)
{
}

CCustomActionFactoryEntry::~CCustomActionFactoryEntry()
{
    if (owned)
        delete factory;
}

ICustomAction* CCustomActionFactoryEntry::CreateAction(const Attributes& attributes) const
{
    return factory != nullptr ? factory->CreateAction(attributes) : nullptr;
}

// Sets up the variables, the built-in actions and, on request, the tag handlers. The parser's
// variables are copied first, so the names set afterwards, such as _PARAM_MAX_, win over a parser
// variable of the same name. Parser, log and models are kept as plain pointers and are not deleted
// here.
CSkinModelFactory::CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* skin,
                                     ISkinModel* target, bool registerHandlers)
    : messageLog(log), skinParser(parser), skinModel(skin)
{
    // Called for a null target too, because this is what points the object dictionary and both
    // filters at the main model.
    SetTargetModel(target);
    if (skinParser != nullptr)
    {
        const Attributes& parserVariables = skinParser->GetVariables();
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(parserVariables.CreateNamesIterator());
        if (names)
            for (names->Begin(); !names->IsAtEnd(); names->Next())
                if (const char* name = names->GetValue())
                    variables.SetValue(name, parserVariables.GetValue(name));
    }
    // DBL_MAX printed with "%f" has 309 digits, a point and six decimals, which is 316 characters
    // plus the terminator. The C locale below keeps the decimal separator a point whatever the
    // user's locale is.
    char text[400];
    {
        CoreUtilities::CScopedCLocale cLocale;
        std::snprintf(text, sizeof text, "%f", DBL_MAX);
    }
    variables.SetValue("_PARAM_MAX_", text);
    // 2^53 is 9007199254740992; up to that value a double holds each whole number exactly.
    std::snprintf(text, sizeof text, "%llu", 1ULL << 53);
    variables.SetValue("_PARAM_MAX_INT_", text);
    variables.SetValue("_VUIML_VERSION_", "2.7.4");
    RegisterModelActionFactories(*this);
    // A collection item's model (built into its main model) uses the main model's engine.
    if (targetModel == nullptr)
        RegisterScriptEngineFactory(skinModel);
    if (registerHandlers)
        RegisterModelTagHandlers();
}

CSkinModelFactory::~CSkinModelFactory()
{
    // Drops the queued commands before the action registries go. Reset leaves the post-build
    // commands alone, so they are cleared separately.
    Reset();
    postBuildCommands.clear();
    applicationActions.clear();
    builtInActions.clear();
}

void CSkinModelFactory::Log(int type, const std::string& text) const
{
    if (messageLog != nullptr)
        messageLog->LogMessage(type, text.c_str(), 0);
}

IAppScriptEngineFactory* CSkinModelFactory::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    return model != nullptr ? model->SetScriptEngineFactory(factory) : nullptr;
}

// The entry is made before the name is checked, so that a refusal destroys it together with an
// owned factory. A caller that passed owned as true must not touch the factory after a false
// result. The first registration of a name stays; a second one does not replace it.
bool CSkinModelFactory::RegisterEntry(ActionRegistry& registry, const char* typeName, ICustomActionFactory* factory,
                                      bool owned, CSkinModelFactory* back)
{
    auto entry = std::make_unique<CCustomActionFactoryEntry>(typeName, factory, owned, back);
    if (ModelAttributes::IsEmptyText(typeName) || registry.count(typeName) != 0)
        return false; // the entry (and an owned factory) goes here
    registry.emplace(typeName, std::move(entry));
    return true;
}

bool CSkinModelFactory::RegisterActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned)
{
    // The log is set before registering because a refused, owned factory no longer exists
    // afterwards.
    if (factory != nullptr)
        factory->SetMessageLog(messageLog);
    return RegisterEntry(applicationActions, typeName, factory, owned, this);
}

bool CSkinModelFactory::RegisterBuiltInActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned)
{
    if (factory != nullptr)
        factory->SetMessageLog(messageLog);
    return RegisterEntry(builtInActions, typeName, factory, owned, this);
}

// The copies go into the application registry whichever registry they come from, owned by it and
// without a back pointer. For a name that is already registered, the fresh clone is deleted and
// the present entry stays.
void CSkinModelFactory::CloneActionFactories(const ActionRegistry& source)
{
    for (const auto& [name, entry] : source)
        if (entry->GetFactory() != nullptr)
            RegisterEntry(applicationActions, name.c_str(), entry->GetFactory()->Clone(), true, nullptr);
}

const CCustomActionFactoryEntry* CSkinModelFactory::FindActionFactory(const char* typeName) const
{
    if (typeName == nullptr)
        return nullptr;
    // Application actions are searched first, so an application can override a built-in type by
    // registering the same name. The returned entry stays owned by its registry.
    if (auto it = applicationActions.find(typeName); it != applicationActions.end())
        return it->second.get();
    if (auto it = builtInActions.find(typeName); it != builtInActions.end())
        return it->second.get();
    return nullptr;
}

// A null value is stored as an empty text, which keeps the variable defined. An empty name is
// ignored.
void CSkinModelFactory::SetVariable(const char* name, const char* value)
{
    if (!ModelAttributes::IsEmptyText(name))
        variables.SetValue(name, value != nullptr ? value : "");
}

// Called ahead of each pass, so that both expand the same variables, including any set through
// SetVariable since the factory was made.
void CSkinModelFactory::PushVariables()
{
    if (skinParser == nullptr)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
    if (!names)
        return;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        if (const char* name = names->GetValue())
            skinParser->SetVariable(name, variables.GetValue(name));
}

// Moves the three working pointers together; null returns them to the main model. Assigning
// targetModel alone would leave the dictionary and filters on the previous model. The pointers are
// borrowed, so that model has to outlive their use.
void CSkinModelFactory::SetTargetModel(ISkinModel* model)
{
    targetModel = model;
    ISkinModel* source = model != nullptr ? model : skinModel;
    objects = source != nullptr ? &source->GetObjects() : nullptr;
    objectFilter = source != nullptr ? &source->GetRequiredNames() : nullptr;
    scriptFilter = source != nullptr ? &source->GetExposedNames() : nullptr;
}

// Forgets the state of one document: recorded persistent names, script numbering and queued work.
// Post-build commands, variables and registered actions stay.
void CSkinModelFactory::Reset()
{
    persistentNames.Clear();
    preParsed = false;
    scriptSourceCounter.clear();
    preLinkCommands.clear();
    collectionCountCommands.clear();
    linkCommands.clear();
}

void CSkinModelFactory::RegisterModelTagHandlers()
{
    if (skinParser == nullptr)
        return;
    // This pass has to know the tags it meets, so unknown ones are reported. The pre-parse
    // switches this off, since it registers just the tags it records something from.
    skinParser->reportUnhandledTags = true;
    skinParser->RegisterStartElementHandler("MODEL", this, &CSkinModelFactory::OnModelStart);
    // The build hangs on the closing tag, so it runs inside ParseFile, once the elements within
    // MODEL have queued their commands.
    skinParser->RegisterEndElementHandler("MODEL", this, &CSkinModelFactory::BuildModel);
    skinParser->RegisterStartElementHandler("PARAM_LINK", this, &CSkinModelFactory::StartParamLink);
    skinParser->RegisterStartElementHandler("PARAM_TO_STRING_LINK", this, &CSkinModelFactory::StartParamToStringLink);
    skinParser->RegisterStartElementHandler("PARAM_CONNECTION", this, &CSkinModelFactory::StartParamConnection);
    skinParser->RegisterStartElementHandler("CURVE_LINK", this, &CSkinModelFactory::StartCurveLink);
    skinParser->RegisterStartElementHandler("SURFACE_LINK", this, &CSkinModelFactory::StartSurfaceLink);
    skinParser->RegisterStartElementHandler("STRING_LINK", this, &CSkinModelFactory::StartStringLink);
    skinParser->RegisterStartElementHandler("PARAM_ANIMATED_LINK", this, &CSkinModelFactory::StartParamAnimatedLink);
    skinParser->RegisterStartElementHandler("PROPERTY_LINK", this, &CSkinModelFactory::StartPropertyLink);
    skinParser->RegisterStartElementHandler("PARAM", this, &CSkinModelFactory::StartParam);
    skinParser->RegisterStartElementHandler("FORMULA_PARAM", this, &CSkinModelFactory::StartFormulaParam);
    skinParser->RegisterStartElementHandler("PARAM_ANIMATOR", this, &CSkinModelFactory::StartParamAnimator);
    skinParser->RegisterStartElementHandler("STRING", this, &CSkinModelFactory::StartString);
    skinParser->RegisterStartElementHandler("FUNCTION_INVOKE_ACTION", this, &CSkinModelFactory::StartInvokeAction);
    skinParser->RegisterStartElementHandler("ACTION", this, &CSkinModelFactory::StartAction);
    skinParser->RegisterStartElementHandler("ACTION_TRIGGER", this, &CSkinModelFactory::StartActionTrigger);
    skinParser->RegisterStartElementHandler("TIMER", this, &CSkinModelFactory::StartTimer);
    skinParser->RegisterStartElementHandler("GROUP", this, &CSkinModelFactory::StartGroup);
    skinParser->RegisterStartElementHandler("PROPERTY", this, &CSkinModelFactory::StartProperty);
    // Both spellings lead to the same handler, here and in the pre-parse.
    skinParser->RegisterStartElementHandler("PERSISTENT_PARAMS", this, &CSkinModelFactory::StartPersistentObjects);
    skinParser->RegisterStartElementHandler("PERSISTENT_OBJECTS", this, &CSkinModelFactory::StartPersistentObjects);
    skinParser->RegisterStartElementHandler("EXPOSED_OBJECTS", this, &CSkinModelFactory::StartExposedObjects);
    skinParser->RegisterStartElementHandler("CURVE_VALUE_PARAM", this, &CSkinModelFactory::StartCurveValueParam);
    skinParser->RegisterStartElementHandler("SURFACE_VALUE_PARAM", this, &CSkinModelFactory::StartSurfaceValueParam);
    skinParser->RegisterStartElementHandler("CONST_PARAM_SELECTOR", this, &CSkinModelFactory::StartConstParamSelector);
    skinParser->RegisterStartElementHandler("PARAM_SELECTOR", this, &CSkinModelFactory::StartParamSelector);
    skinParser->RegisterStartElementHandler("CONST_STRING_SELECTOR", this, &CSkinModelFactory::StartConstStringSelector);
    skinParser->RegisterStartElementHandler("STRING_SELECTOR", this, &CSkinModelFactory::StartStringSelector);
    skinParser->RegisterStartElementHandler("CONST_PROPERTY_SELECTOR", this,
                                            &CSkinModelFactory::StartConstPropertySelector);
    skinParser->RegisterStartElementHandler("PROPERTY_SELECTOR", this, &CSkinModelFactory::StartPropertySelector);
    skinParser->RegisterStartElementHandler("COLLECTION", this, &CSkinModelFactory::StartCollection);
    skinParser->RegisterEndElementHandler("COLLECTION", this, &CSkinModelFactory::EndCollection);
    skinParser->RegisterStartElementHandler("FOREACH", this, &CSkinModelFactory::StartForEach);
    skinParser->RegisterEndElementHandler("FOREACH", this, &CSkinModelFactory::EndForEach);
    skinParser->RegisterStartElementHandler("PARAM_MULTI_LINK", this, &CSkinModelFactory::StartParamMultiLink);
    skinParser->RegisterStartElementHandler("CURVE_MULTI_LINK", this, &CSkinModelFactory::StartCurveMultiLink);
    skinParser->RegisterStartElementHandler("STRING_MULTI_LINK", this, &CSkinModelFactory::StartStringMultiLink);
    skinParser->RegisterStartElementHandler("CURVE", this, &CSkinModelFactory::StartCurve);
    skinParser->RegisterStartElementHandler("FORMULA_CURVE", this, &CSkinModelFactory::StartFormulaCurve);
    skinParser->RegisterStartElementHandler("CURVE_FROM_PARAM_OVER_TIME", this,
                                            &CSkinModelFactory::StartCurveFromParamOverTime);
    skinParser->RegisterStartElementHandler("SURFACE", this, &CSkinModelFactory::StartSurface);
    skinParser->RegisterStartElementHandler("FORMULA_SURFACE", this, &CSkinModelFactory::StartFormulaSurface);
    skinParser->RegisterStartElementHandler("SURFACE_FROM_CURVE_OVER_TIME", this,
                                            &CSkinModelFactory::StartSurfaceFromCurveOverTime);
    skinParser->RegisterStartElementHandler("SCRIPT", this, &CSkinModelFactory::StartScript);
    skinParser->RegisterStartElementHandler("SCRIPT_OBJECT_CLASS", this, &CSkinModelFactory::StartScriptObjectClass);
    skinParser->RegisterStartElementHandler("WORKER_MODEL", this, &CSkinModelFactory::StartWorkerModel);
}

// Mirrors the build pass with handlers that create no objects and only record ids. An element that
// starts to refer to another object needs its handler here too, otherwise the object it names may
// be filtered out.
void CSkinModelFactory::RegisterPreParseTagHandlers()
{
    if (skinParser == nullptr)
        return;
    CSkinParser& p = *skinParser;
    // Elements that name no other object, such as TIMER, have no handler in this pass and must not
    // be reported for it.
    p.reportUnhandledTags = false;
    p.RegisterStartElementHandler("MODEL", this, &CSkinModelFactory::PreModel);
    for (const char* tag : {"PARAM_LINK", "PARAM_TO_STRING_LINK", "CURVE_LINK", "SURFACE_LINK", "STRING_LINK",
                            "PARAM_ANIMATED_LINK", "PROPERTY_LINK"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreLink);
    for (const char* tag : {"PARAM_MULTI_LINK", "CURVE_MULTI_LINK", "STRING_MULTI_LINK"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreMultiLink);
    p.RegisterStartElementHandler("PARAM_CONNECTION", this, &CSkinModelFactory::PreConnection);
    p.RegisterStartElementHandler("FORMULA_PARAM", this, &CSkinModelFactory::PreFormulaParam);
    p.RegisterStartElementHandler("FORMULA_CURVE", this, &CSkinModelFactory::PreFormulaCurve);
    p.RegisterStartElementHandler("FORMULA_SURFACE", this, &CSkinModelFactory::PreFormulaSurface);
    p.RegisterStartElementHandler("ACTION_TRIGGER", this, &CSkinModelFactory::PreActionTrigger);
    // These elements are registered for their exposed and persistent flags alone; no reference to
    // another object is recorded for them.
    for (const char* tag : {"PARAM", "CURVE", "SURFACE", "STRING", "PROPERTY"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreObjectFlags);
    for (const char* tag : {"PARAM_ANIMATOR", "CURVE_FROM_PARAM_OVER_TIME"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreParamId);
    p.RegisterStartElementHandler("SURFACE_FROM_CURVE_OVER_TIME", this, &CSkinModelFactory::PreCurveId);
    p.RegisterStartElementHandler("CURVE_VALUE_PARAM", this, &CSkinModelFactory::PreCurveValueParam);
    p.RegisterStartElementHandler("SURFACE_VALUE_PARAM", this, &CSkinModelFactory::PreSurfaceValueParam);
    p.RegisterStartElementHandler("FUNCTION_INVOKE_ACTION", this, &CSkinModelFactory::PreInvokeAction);
    p.RegisterStartElementHandler("ACTION", this, &CSkinModelFactory::PreAction);
    for (const char* tag : {"CONST_PARAM_SELECTOR", "PARAM_SELECTOR", "CONST_PROPERTY_SELECTOR", "PROPERTY_SELECTOR",
                            "PERSISTENT_PARAMS", "PERSISTENT_OBJECTS", "REQUIRED_OBJECTS"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreObjectAndParamIds);
    for (const char* tag : {"CONST_STRING_SELECTOR", "STRING_SELECTOR"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreStringAndParamIds);
    p.RegisterStartElementHandler("EXPOSED_OBJECTS", this, &CSkinModelFactory::PreExposedObjects);
    p.RegisterStartElementHandler("GROUP", this, &CSkinModelFactory::PreGroup);
    p.RegisterStartElementHandler("SCRIPT", this, &CSkinModelFactory::PreScript);
    for (const char* tag : {"COLLECTION", "FOREACH"})
        p.RegisterStartElementHandler(tag, this, &CSkinModelFactory::PreCollectionStart);
    p.RegisterEndElementHandler("COLLECTION", this, &CSkinModelFactory::PreCollectionEnd);
    p.RegisterEndElementHandler("FOREACH", this, &CSkinModelFactory::PreForEachEnd);
}

// Recording into the object filter.

void CSkinModelFactory::RecordName(const char* name)
{
    // In the object filter, exposing a name means that the object is needed. Null is ignored, but
    // an empty text is passed on.
    if (name != nullptr && objectFilter != nullptr)
        objectFilter->Expose(name);
}

void CSkinModelFactory::RecordList(const char* list)
{
    AddIdList(list, nullptr);
}

// Splits at semicolons without trimming and keeps empty pieces: "a;;b;" records "a", "", "b" and
// "". Null for `names` selects the object filter.
void CSkinModelFactory::AddIdList(const char* text, ISkinModelExposure* names)
{
    if (names == nullptr)
        names = objectFilter;
    if (ModelAttributes::IsEmptyText(text) || names == nullptr)
        return;
    const char* start = text;
    for (const char* c = text;; ++c)
        if (*c == ';' || *c == '\0')
        {
            names->Expose(std::string(start, c).c_str());
            if (*c == '\0')
                break;
            start = c + 1;
        }
}

// The prefix goes in front of the rule's attribute name, which lets one rule serve the x_ and y_
// variants.
void CSkinModelFactory::RecordAttributeId(const Attributes& attributes, const ModelAttributes::SAttributeRule& rule,
                                          const std::string& prefix)
{
    RecordName(ModelAttributes::ReadText(attributes, rule, prefix));
}

// The build pass's half of the flags. Persistent names are gathered here and used by BuildModel
// once the objects exist.
void CSkinModelFactory::ProcessPersistentAndExposed(const char* id, const Attributes& attributes)
{
    if (id == nullptr)
        return;
    if (ReadAttribute(attributes, Rules::kPersistent).flag)
        persistentNames.Expose(id);
    // A pre-parse has already entered exposed ids through RecordObjectFlags, so this matters only
    // when that pass was skipped.
    if (ReadAttribute(attributes, Rules::kExposed).flag && !preParsed && scriptFilter != nullptr)
        scriptFilter->Expose(id);
}

IAppScriptEngine* CSkinModelFactory::GetOrCreateScriptEngine()
{
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    if (model == nullptr)
        return nullptr;
    // Separates an engine made by this call from one found in place. Limits are checked and the
    // parser's charge is taken for a new engine only, so further script tags of the same model
    // cost nothing more.
    const bool made = model->FindScriptEngine() == nullptr;
    const CSkinMemoryBudget& budget = model->GetMemoryBudget();
    // Remembered so that only the request that uses up the budget stops the run with this message;
    // a budget that was exceeded earlier is not reported again here.
    const bool overBefore = budget.WasExceeded();
    IAppScriptEngine* engine = model->GetScriptEngine();
    // A new engine counts against the load's budget (a skin whose sub-skins, worker models or
    // items each make one); the memory budget the skin shares with its sub-skins and items
    // took its charge and its place among the engines the skin keeps, or refused them. A
    // refusal stops the run as a spent budget does, so that the runs sharing its budget (a
    // collection's items) are refused with one line rather than one each.
    if (made && engine == nullptr && budget.GetScriptEngines() >= CSkinMemoryBudget::MaxScriptEngines)
        StopRun("Skin too large: it keeps more than " + std::to_string(CSkinMemoryBudget::MaxScriptEngines) +
                " script engines at once");
    else if (made && engine == nullptr && !overBefore && budget.WasExceeded())
        StopRun("Skin too large: its script engines, objects and pictures would take more than " +
                std::to_string(budget.GetLimit() / (1024 * 1024)) + " MiB");
    if (made && engine != nullptr && skinParser != nullptr && !skinParser->ChargeScriptEngine())
        return nullptr;
    // Repeated on each call, because the parser's current file can change between two script tags.
    if (engine != nullptr && skinParser != nullptr)
        engine->SetSkinFile(skinParser->GetCurrentFile(), skinParser->GetBaseDirectory());
    return engine;
}

void CSkinModelFactory::StopRun(const std::string& text)
{
    if (skinParser != nullptr)
        skinParser->StopRun(text);
    else
        LogError(text);
}

// Looks the engine up without making one, unlike GetOrCreateScriptEngine, so asking has no cost to
// the budget.
IAppScriptEngine* CSkinModelFactory::GetScriptEngine() const
{
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    return model != nullptr ? model->FindScriptEngine() : nullptr;
}

void CSkinModelFactory::RecordListAttribute(const Attributes& attributes, const ModelAttributes::SAttributeRule& rule)
{
    RecordList(ModelAttributes::ReadText(attributes, rule));
}

// Ids required by scripts enter both filters: the object must be built, and it must also be
// visible to the scripts.
void CSkinModelFactory::RecordRequires(const char* list)
{
    AddIdList(list, nullptr);
    AddIdList(list, scriptFilter);
}

// An exposed or persistent object is needed even when no element refers to it, so its id is
// recorded as if it were referenced. Persistence itself is not noted here but in
// ProcessPersistentAndExposed during the build pass.
void CSkinModelFactory::RecordObjectFlags(const Attributes& attributes)
{
    const bool exposed = ReadAttribute(attributes, Rules::kExposed).flag;
    if (!exposed && !ReadAttribute(attributes, Rules::kPersistent).flag)
        return;
    const char* id = ReadText(attributes, Rules::kId);
    RecordName(id);
    if (exposed && id != nullptr && scriptFilter != nullptr)
        scriptFilter->Expose(id);
}

bool CSkinModelFactory::PreModel(const Attributes& attributes)
{
    if (skinModel != nullptr)
        skinModel->SetId(ReadText(attributes, Rules::kId));
    return true;
}

bool CSkinModelFactory::PreObjectFlags(const Attributes& attributes)
{
    RecordObjectFlags(attributes);
    return true;
}

// The source param is recorded without asking whether this element's own object will be wanted,
// because elements further down may still ask for it.
bool CSkinModelFactory::PreParamId(const Attributes& attributes)
{
    RecordAttributeId(attributes, Rules::kParamId);
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::PreCurveId(const Attributes& attributes)
{
    RecordAttributeId(attributes, Rules::kCurveId);
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::PreCurveValueParam(const Attributes& attributes)
{
    RecordAttributeId(attributes, Rules::kCurveId);
    // With the prefix, this reads the x_ form of the param attribute; the surface version below
    // reads y_ as well.
    RecordAttributeId(attributes, Rules::kParamId, "x_");
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::PreSurfaceValueParam(const Attributes& attributes)
{
    RecordAttributeId(attributes, Rules::kSurfaceId);
    RecordAttributeId(attributes, Rules::kParamId, "x_");
    RecordAttributeId(attributes, Rules::kParamId, "y_");
    RecordObjectFlags(attributes);
    return true;
}

// Serves tags that use one list or the other, so both are tried. A missing list records nothing.
bool CSkinModelFactory::PreObjectAndParamIds(const Attributes& attributes)
{
    RecordListAttribute(attributes, Rules::kObjectIds);
    RecordListAttribute(attributes, Rules::kParamIds);
    return true;
}

bool CSkinModelFactory::PreStringAndParamIds(const Attributes& attributes)
{
    RecordListAttribute(attributes, Rules::kStringIds);
    RecordListAttribute(attributes, Rules::kParamIds);
    return true;
}

bool CSkinModelFactory::PreExposedObjects(const Attributes& attributes)
{
    RecordRequires(ReadText(attributes, Rules::kObjectIds));
    return true;
}

bool CSkinModelFactory::PreGroup(const Attributes& attributes)
{
    RecordListAttribute(attributes, Rules::kObjectIds);
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::PreScript(const Attributes& attributes)
{
    RecordRequires(ReadText(attributes, Rules::kRequires));
    return true;
}

bool CSkinModelFactory::PreInvokeAction(const Attributes& attributes)
{
    const char* function = ReadText(attributes, Rules::kInvokeFunction);
    const char* url = ReadText(attributes, Rules::kInvokeUrl);
    // The url of OpenUrl may be the id of an object that holds the address. Unquoted page is
    // recorded as such an id, while quoted 'page' is plain text and is not.
    if (function != nullptr && std::strcmp(function, "OpenUrl") == 0 && url != nullptr && !IsQuotedLiteral(url))
        RecordName(url);
    return true;
}

bool CSkinModelFactory::PreAction(const Attributes& attributes)
{
    const char* type = ReadText(attributes, Rules::kActionType);
    // Script actions are told apart by name and need no registry entry; only their required ids
    // matter in this pass.
    if (type != nullptr && std::strcmp(type, "Script") == 0)
    {
        RecordRequires(ReadText(attributes, Rules::kRequires));
    }
    else
    {
        // The action type itself knows which of its attributes name objects, so the recording is
        // left to its PreParse. An unknown type, or a PreParse that fails, returns before the
        // flags are recorded.
        const CCustomActionFactoryEntry* entry = FindActionFactory(type);
        if (entry == nullptr)
        {
            LogError(std::string(type != nullptr ? type : "") + ": unkown action type");
            return false;
        }
        if (!entry->PreParse(attributes))
            return false;
    }
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::StartModel(const Attributes& attributes, bool partial)
{
    partialBuild = partial;
    if (skinModel == nullptr)
        return true;
    // The model stays off while its parts are incomplete. BuildModel switches it on again at the
    // end if enableAtEnd is set and the build is not partial.
    skinModel->Enable(false);
    static constexpr SAttributeRule kScriptGC{"script_gc_enabled", ERead::kOnUnlessFalse};
    static constexpr SAttributeRule kScriptJIT{"script_jit_enabled", ERead::kOnUnlessFalse};
    // Set at the opening tag, ahead of any SCRIPT child that could make the engine. Both options
    // are on unless the attribute says false.
    SAppScriptEngineOptions options;
    options.garbageCollector = ReadAttribute(attributes, kScriptGC).flag;
    options.justInTimeCompiler = ReadAttribute(attributes, kScriptJIT).flag;
    skinModel->SetScriptEngineOptions(options);
    // A missing id leaves the present one in place, such as one set before this document was
    // parsed.
    if (const char* id = ReadText(attributes, Rules::kId))
        skinModel->SetId(id);
    // The result is dropped, so a derived param that cannot be added does not fail the MODEL
    // element.
    ApplyModelSettings(attributes);
    return true;
}

// Reads two mandatory attributes and logs one error if either is missing or empty. Both outputs
// are set in each case, so the caller may use them only after true.
bool CSkinModelFactory::CheckPairAttributes(const Attributes& attributes,
                                            const ModelAttributes::SAttributeRule& firstRule,
                                            const ModelAttributes::SAttributeRule& secondRule, const char* words,
                                            std::string& first, std::string& second)
{
    const char* firstName = firstRule.name;
    const char* secondName = secondRule.name;
    const char* a = ReadText(attributes, firstRule);
    const char* b = ReadText(attributes, secondRule);
    first = a != nullptr ? a : "";
    second = b != nullptr ? b : "";
    if (!first.empty() && !second.empty())
        return true;
    const char* tag = skinParser != nullptr ? skinParser->GetCurrentElementName() : nullptr;
    // Names a single attribute: with the second one present it must be the first that is missing.
    // When both are missing, the second is named.
    LogError(std::string(tag != nullptr ? tag : "") + words + (!second.empty() ? firstName : secondName) +
             " attribute.");
    return false;
}

bool CSkinModelFactory::CheckLinkAttributes(const Attributes& attributes, std::string& first, std::string& second)
{
    return CheckPairAttributes(attributes, Rules::kFrom, Rules::kTo, ": invalid link, missing ", first, second);
}

bool CSkinModelFactory::CheckConnectionAttributes(const Attributes& attributes, std::string& first,
                                                  std::string& second)
{
    return CheckPairAttributes(attributes, Rules::kId1, Rules::kId2, ": invalid connection, missing ", first, second);
}

// A link with a missing end is logged and skipped, but the handler still returns true, so the pass
// goes on collecting the ids of the elements after it.
bool CSkinModelFactory::PreLink(const Attributes& attributes)
{
    std::string from, to;
    if (CheckLinkAttributes(attributes, from, to))
    {
        RecordName(from.c_str());
        RecordName(to.c_str());
    }
    return true;
}

// Each end is a semicolon-separated list here, so it is split instead of being recorded as one
// name.
bool CSkinModelFactory::PreMultiLink(const Attributes& attributes)
{
    std::string from, to;
    if (CheckLinkAttributes(attributes, from, to))
    {
        AddIdList(from.c_str(), nullptr);
        AddIdList(to.c_str(), nullptr);
    }
    return true;
}

bool CSkinModelFactory::PreConnection(const Attributes& attributes)
{
    std::string id1, id2;
    if (CheckConnectionAttributes(attributes, id1, id2))
    {
        RecordName(id1.c_str());
        RecordName(id2.c_str());
    }
    return true;
}

namespace
{

// Builds the formula merely to learn which identifiers it uses, then throws it away. The names are
// copied into strings because the function that supplied them ends with this call. `names` is
// appended to, not cleared, and stays untouched when the formula is invalid.
template <class T>
bool BuildParametrized(const char* formula, std::vector<std::string>& names)
{
    Math::TParametrizedFunction<T> target;
    Math::TParametrizedFunctionFormulaBuilder<T> builder(&target);
    T* built = builder.Build(formula != nullptr ? formula : "");
    if (built == nullptr)
        return false;
    target.SetFunction(built);
    // A formula can name numbers, curves and surfaces, each with its own list. The iterators are
    // handed over to the caller, so each one is put into a unique_ptr before anything else is done
    // with it.
    for (auto* iterator : {target.GetParameterNames(), target.GetFunctionParameterNames(),
                           target.GetBinaryFunctionParameterNames()})
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> it(iterator);
        if (!it)
            continue;
        for (it->Begin(); !it->IsAtEnd(); it->Next())
            if (const char* name = it->GetValue())
                names.emplace_back(name);
    }
    return true;
}

} // namespace

// Records the objects a formula depends on. `variables` selects the kind of function: 0 a
// constant, 1 a curve, anything else a surface. An invalid formula logs an error under `label` and
// records nothing.
bool CSkinModelFactory::RequireFormulaIdentifiers(const std::string& label, const char* formula, int variables)
{
    std::vector<std::string> names;
    const bool built = variables == 0   ? BuildParametrized<Math::IConstant>(formula, names)
                       : variables == 1 ? BuildParametrized<Math::IFunction>(formula, names)
                                        : BuildParametrized<Math::IBinaryFunction>(formula, names);
    if (!built)
    {
        LogError(label + ": cannot create object (invalid formula)");
        return false;
    }
    for (const std::string& name : names)
        RecordName(name.c_str());
    return true;
}

bool CSkinModelFactory::PreFormulaObject(const Attributes& attributes, int variables)
{
    const char* id = ReadText(attributes, Rules::kId);
    // Without an id there is no object to build, so this pass skips the element without an error.
    if (ModelAttributes::IsEmptyText(id))
        return true;
    // An invalid formula already fails here, in the pre-parse, before its object is made.
    if (!RequireFormulaIdentifiers(id, ReadText(attributes, Rules::kFormula), variables))
        return false;
    RecordObjectFlags(attributes);
    return true;
}

bool CSkinModelFactory::PreFormulaParam(const Attributes& attributes)
{
    return PreFormulaObject(attributes, 0);
}

bool CSkinModelFactory::PreFormulaCurve(const Attributes& attributes)
{
    return PreFormulaObject(attributes, 1);
}

bool CSkinModelFactory::PreFormulaSurface(const Attributes& attributes)
{
    return PreFormulaObject(attributes, 2);
}

bool CSkinModelFactory::PreActionTrigger(const Attributes& attributes)
{
    bool result = true;
    RecordName(ReadText(attributes, Rules::kTriggerActionId));
    // The event attributes may hold lists, whereas the action above is a single id.
    RecordList(ReadText(attributes, Rules::kTriggerEventId));
    RecordList(ReadText(attributes, Rules::kTriggerEventIds));
    // The condition is a formula without free variables of its own, hence the 0. The objects it
    // names have to be built so that it can be evaluated.
    if (const char* condition = ReadText(attributes, Rules::kTriggerCondition))
    {
        result = RequireFormulaIdentifiers("ACTION_TRIGGER", condition, 0);
    }
    // Done even after a bad condition; the failure is returned once the remaining ids have been
    // recorded.
    RecordRequires(ReadText(attributes, Rules::kRequires));
    return result;
}

// False means "not wanted" rather than "failed". The handler then leaves without reading the
// remaining attributes, so the parser is told not to judge them; otherwise they could be reported
// as unknown.
bool CSkinModelFactory::BuildsElementObject(const char* id)
{
    if (AcceptsId(id))
        return true;
    if (skinParser != nullptr)
        skinParser->LeaveAttributesUnchecked();
    return false;
}

// The passes.

bool CSkinModelFactory::PreParseModel(const char* path)
{
    if (skinParser == nullptr)
        return false;
    // Both passes share one parser, so the handlers of an earlier pass are removed before this
    // pass registers its own.
    skinParser->ResetHandlers();
    skinParser->SetRootElementName("MODEL");
    LogInfo("Pre-Parsing the model...");
    RegisterPreParseTagHandlers();
    PushVariables();
    skinParser->BeginAttributeCheck();
    // Remembered so that ParseModel does not repeat the pass, and so that the build handlers do
    // not record the script names a second time.
    preParsed = skinParser->ParseFile(path);
    return preParsed;
}

bool CSkinModelFactory::ParseModel(const char* path, bool preParseFirst)
{
    if (skinParser == nullptr)
        return false;
    // A successful earlier PreParseModel is reused, even when the caller asks for a pre-parse
    // again.
    if (preParseFirst && !preParsed && !PreParseModel(path))
    {
        LogError("Fatal error: model parsing failed");
        return false;
    }
    if (!preParseFirst && !preParsed)
    {
        // Without a pre-parse nobody has listed the needed ids, so "*" is recorded in their place.
        // The attribute check also has to begin here, because PreParseModel would have begun it.
        RecordName("*");
        skinParser->BeginAttributeCheck();
    }
    LogInfo("Parsing the model...");
    skinParser->ResetHandlers();
    skinParser->SetRootElementName("MODEL");
    RegisterModelTagHandlers();
    PushVariables();
    // Attributes are judged during this pass and the findings reported right after it, before the
    // parse result is looked at, so they appear for a failed document as well.
    skinParser->JudgeAttributes();
    const bool parsed = skinParser->ParseFile(path);
    skinParser->ReportUnknownAttributes();
    if (!parsed)
    {
        LogError("Fatal error: model parsing failed");
        return false;
    }
    return true;
}

// Runs the commands in order and goes on after a failure, since Execute is called before the
// earlier result is considered. This relies on std::list: appending does not invalidate the
// iterator, so commands added while running are reached as well. A command must not clear the list
// it runs from.
bool CSkinModelFactory::RunAndClear(std::list<std::unique_ptr<BoolCommand>>& commands)
{
    bool result = true;
    // Commands may queue more work of their own kind; the list is walked as it grows.
    for (auto it = commands.begin(); it != commands.end(); ++it)
        result = (*it)->Execute() && result;
    commands.clear();
    return result;
}

// Finishes the model once its elements have been handled. The stages depend on each other:
// pre-linking before the collections compile, exposed objects before the scripts, and links before
// the post-build commands. A failure is remembered in the result but most later stages still run,
// so that their messages are logged too.
bool CSkinModelFactory::BuildModel()
{
    bool result = true;
    if (skinModel == nullptr)
        return false;
    ISkinModel& model = targetModel != nullptr ? *targetModel : *skinModel;
    Runtime::IDynamicObjectsDictionary& skinObjects = skinModel->GetObjectsDictionary();

    // A collection item receives the main model's objects in its own dictionary, so that its links
    // can refer to them by id. The Add call stands first, so one refused name does not stop the
    // others.
    if (targetModel != nullptr)
        for (const std::string& name : NamesOf(skinObjects))
            result = targetModel->GetObjectsDictionary().Add(name.c_str(), skinObjects.Find(name.c_str()), 0) &&
                     result;

    LogInfo("Pre-Linking objects (managing dynamic collections)...");
    result = RunAndClear(preLinkCommands) && result;

    // Skipped for the full build of a collection item. `collections` holds plain pointers that are
    // dropped here, not deleted.
    if (targetModel == nullptr || partialBuild)
    {
        LogInfo("Pre-Compiling Collections...");
        for (CSkinCollectionBase* collection : collections)
            result = collection->PreCompile() && result;
        result = PreCompileScriptModel() && result;
        collections.clear();
    }

    // A partial build leaves out object storage, script compilation, collection counts, state
    // restore and enabling; its links and post-build commands still run.
    if (!partialBuild)
    {
        LogInfo("Storing objects information...");
        // The names come from the main model even when an item is being built, while persistent
        // and exposed objects are entered into `model`, which is the item in that case.
        for (const std::string& name : NamesOf(skinObjects))
        {
            Runtime::IDynamicObject* object = skinObjects.Find(name.c_str());
            if (object == nullptr)
                continue;
            if (persistentNames.IsExposed(name.c_str()))
                model.AddPersistentObject(name.c_str(), object, false);
            if (scriptFilter != nullptr && scriptFilter->IsExposed(name.c_str()))
                model.AddExposedObject(name.c_str(), object);
        }
        // Has to follow the loop above, because the script model is built from the exposed objects
        // gathered there.
        result = CompileScriptModel() && result;
    }

    LogInfo("Setting up collections count...");
    // Counts are set only if everything so far succeeded, and their own failure does not change
    // the result. In the other cases the waiting commands are thrown away unexecuted by the clear
    // below.
    if (!partialBuild && result)
        RunAndClear(collectionCountCommands);
    collectionCountCommands.clear();

    LogInfo("Linking objects...");
    // Runs after an earlier failure too, because the call comes before `&& result`.
    result = RunAndClear(linkCommands) && result;

    LogInfo("Executing Post Build Commands");
    result = RunAndClear(postBuildCommands) && result;

    LogInfo("Cleaning...");
    persistentNames.Clear();
    preParsed = false;
    scriptSourceCounter.clear();
    // By now these lists matter only for commands queued by a later stage, for example a pre-link
    // command added while linking. They are dropped without being run.
    preLinkCommands.clear();
    collectionCountCommands.clear();
    linkCommands.clear();

    // The restore's answer tells whether property initializers ran, not whether it worked:
    // a stored state never fails the build.
    if (pendingModelState != nullptr && !partialBuild)
        skinModel->RestoreState(*pendingModelState);
    // Comes after the restore, so the model is switched on with its stored values already in
    // place. A failed build does not prevent it; the caller learns of the failure from the result.
    if (enableAtEnd && !partialBuild)
        skinModel->Enable(true);
    return result;
}

} // namespace Velmo::AppEngine
