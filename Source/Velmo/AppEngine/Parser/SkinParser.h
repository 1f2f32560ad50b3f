#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include "Velmo/AppEngine/Parser/AttributeUse.h"
#include "Velmo/AppEngine/Parser/ParserElementHandler.h"
#include "Velmo/AppEngine/Parser/SkinParserContext.h"
#include "Velmo/AppEngine/Parser/TemplateParser.h"
#include "Velmo/AppEngine/Scripting/ASEngine.h"
#include "Velmo/Containers/TransparentStringHash.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/Core/Command.h"


namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class CSkinMemoryBudget;

// What the parse runs of one load share: made by the outermost run, joined by the runs of the
// sub-skins it reads, and gone when they end.
struct SSkinRunBudget
{
    long expandedElements = 0;
    std::size_t documentBytes = 0;
    long limit = 0;
    bool exceeded = false;
    // Made for the models the runs read (ChargeScriptEngine, ChargeWorkerModel).
    int scriptEngines = 0;
    int workerModels = 0;
    int nesting = 0; // runs under way beyond the outermost
    // The "nested too deep" line of sub-skins was said in this load.
    bool subSkinDepthReported = false;
    Core::IMessageLog* log = nullptr; // of the outermost run, while it lasts
};

// Reads a skin document through a SAX2 reader and turns it into element events: the skin
// language's directives (INCLUDE, INCLUDE_ONCE, DEFINE, UNDEFINE, TEMPLATE, TEMPLATE_UNLOAD,
// VARIABLE, LOCAL_VARIABLE, REPEAT) act here; variables and template parameters are expanded
// in attribute values; every other element goes to the handler registered for its name.
//
// Skins come from outside: no DTD or external entity is ever loaded (a document that
// declares one is refused), inclusion nests at most MaxIncludeDepth deep, REPEAT counts are
// capped, one parse run emits at most MaxExpandedElements elements and directive iterations
// together (an empty REPEAT body still costs one per iteration, an inclusion
// InclusionElementCost) and reads at most
// MaxDocumentBytes of documents. A run that joins the budget of a run under way (a sub-skin
// read while its skin loads, in either pass, at any depth: JoinRunBudget) costs what an
// inclusion does and counts its elements and documents against that budget; such runs nest
// at most MaxNestedRuns deep; a collection's item replayed through another parser
// (RunReplay) joins the same way. The script engines and worker models the models of one
// load make count against its budget too, at most MaxScriptEngines and MaxWorkerModels.
// Files are read as regular files only, never blocking.
//
// Thread rules: one thread at a time, no lock; different parsers may run on different
// threads. A failing element clears the parse result but never stops the reading; only a
// fatal XML error stops a document. Not copyable.
class CSkinParser : public xercesc::DefaultHandler, public IParserElementHandler
{
public:
    using StartCommand = Core::TIArgReturnCommand<bool, const Containers::IConstNamedAttributes&>;
    using EndCommand = Core::TIReturnCommand<bool>;

    static constexpr int MaxTemplateInstances = 128;
    static constexpr int MaxIncludeDepth = 64;
    static constexpr int MaxNestedRuns = 32;
    static constexpr int MaxRepeatCount = 65536;
    static constexpr long MaxExpandedElements = 1000000;
    // What one inclusion of a file costs of MaxExpandedElements (it is read and parsed anew).
    static constexpr long InclusionElementCost = 250;
    static constexpr std::size_t MaxDocumentBytes = std::size_t(64) * 1024 * 1024;
    // Script engines one load may make (one per model with scripts: the skin, each sub-skin,
    // worker model and collection item that has any). Making one takes about 13 ms and
    // 400 KB: this many stay within the 5 s a skin's scripts may run and well within its
    // memory budget, where a sub-skin repeated a thousand times made a thousand.
    static constexpr int MaxScriptEngines = 256;
    // Worker models one load may make: each runs a thread of its own, and its model and
    // script engine are its own too.
    static constexpr int MaxWorkerModels = 16;
    // Nesting of the elements of the documents read (inclusions included), and of the
    // elements and template uses after expansion: replays recurse that deep.
    static constexpr int MaxDocumentDepth = 200;
    static constexpr int MaxExpandedDepth = 400;

    explicit CSkinParser(Core::IMessageLog* log);
    CSkinParser(const CSkinParser&) = delete;
    CSkinParser& operator=(const CSkinParser&) = delete;
    ~CSkinParser() override;

    // Tags without a handler are reported (information) when set; skipped silently otherwise.
    bool reportUnhandledTags = true;

    // One parse run over a file (made absolute against the base directory, whose folder
    // becomes the base directory) or over text in memory.
    bool ParseFile(const char* path);
    bool ParseString(const char* text);
    // One more document inside the running parse run (INCLUDE and the runs themselves).
    bool DoParseFile(const char* path);
    bool DoParseString(const char* text);

    // The parser owns the command from here on, also when the result is false (null name).
    bool RegisterStartElementHandler(const char* name, StartCommand* command);
    bool RegisterEndElementHandler(const char* name, EndCommand* command);
    template <class T>
    bool RegisterStartElementHandler(const char* name, T* object,
                                     bool (T::*method)(const Containers::IConstNamedAttributes&))
    {
        using Command = Core::TArgReturnCommand<T, bool, const Containers::IConstNamedAttributes&>;
        return Bind<Command>(startHandlers, name, object, method);
    }
    template <class T>
    bool RegisterEndElementHandler(const char* name, T* object, bool (T::*method)())
    {
        using Command = Core::TReturnCommand<T, bool>;
        return Bind<Command>(endHandlers, name, object, method);
    }
    // Drops every handler, then registers the directives again. Handlers registered as an
    // object and its method stay in store, unused: registering the same again takes them
    // back instead of making new ones (every pass of every load registers much the same).
    void ResetHandlers();

    void SetRootElementName(const char* name) { rootElementName = name; }
    // The check of a skin load's attributes: from BeginAttributeCheck (before the first pass)
    // the attributes handlers read are recorded; ReportUnknownAttributes (after the last pass)
    // logs one warning for each attribute given to an element kind whose handlers never read
    // it (see CAttributeUse) and ends the check.
    void BeginAttributeCheck() { attributeUse.Begin(); }
    // The last pass of a checked load starts: from here elements' attributes are judged.
    void JudgeAttributes() { attributeUse.Judge(); }
    void ReportUnknownAttributes();
    // The element being handled is skipped (an object the skin does not ask for), or takes
    // attributes that its case leaves unused: its attributes are not judged.
    void LeaveAttributesUnchecked()
    {
        if (currentRecording != nullptr)
            currentRecording->LeaveUnchecked();
    }
    // Elements one parse run may emit, replays included (MaxExpandedElements by default).
    void SetExpansionLimit(long limit) { expansionLimit = limit; }
    // The budget of the run under way (expired between runs).
    std::weak_ptr<SSkinRunBudget> GetRunBudget() const { return runBudget; }
    // The following runs of this parser share `budget` while it lasts (expired or empty: each
    // has its own). What holds it on (a sub-skin's reload queued while the run lasted) keeps
    // the load's budget for the runs it starts; the outermost run's log is left out then.
    void JoinRunBudget(std::weak_ptr<SSkinRunBudget> budget) { joinedBudget = std::move(budget); }
    // Runs `replay` (recorded content played through this parser's handlers, and what the
    // caller builds of it) as one parse run that keeps the parser's context: it joins the
    // budget given to JoinRunBudget as a sub-skin's run does. False, without running it, when
    // the runs nest too deep or the budget is spent (reported). Inside a run of this parser
    // it only runs `replay`.
    bool RunReplay(const std::function<void()>& replay);
    // Counts one script engine made for a model of this run against the run's budget; false
    // once the load made MaxScriptEngines (reported once, and the run stops as for its
    // element budget).
    bool ChargeScriptEngine();
    // The same for a worker model, at most MaxWorkerModels.
    bool ChargeWorkerModel();
    // Ends the run under way with `text` as its report line, as a spent budget does: the
    // runs that share the budget stop too, and the line is said once a budget.
    void StopRun(const std::string& text);
    // A budget of a load's limits for runs that share one outside any load (JoinRunBudget).
    static std::shared_ptr<SSkinRunBudget> MakeRunBudget(long limit = MaxExpandedElements,
                                                         Core::IMessageLog* log = nullptr);
    // The memory budget of the skin being read (not owned, may be null): once it refused a
    // charge, the run emits no further element (the refusal was reported where it happened).
    void SetMemoryBudget(const CSkinMemoryBudget* budget) { memoryBudget = budget; }
    void SetBaseDirectory(const char* path);
    const char* GetBaseDirectory() const { return context.baseDirectory.GetCString(); }
    // The skin this parser read last: the file of ParseFile (absolute), or for ParseString the
    // base directory it started with ("" without one). What the skin's data folder and quota are made for (SkinDataFolders.h).
    const char* GetSkinPath() const { return skinPath.c_str(); }
    const char* GetCurrentFile() const { return context.currentFile.GetCString(); }
    int GetCurrentLine() const;
    const char* GetCurrentElementName() const { return currentElementName.GetCString(); }
    void SetVariable(const char* name, const char* value) { context.variables.SetValue(name, value); }
    // Expands again, with the variables as they are now, the attributes of the element being
    // handled whose text names a variable the element's own prologue sets ("PIXEL_SCALE_FACTOR"),
    // so that they see the element's own value rather than its parent's.
    void RefreshElementVariables();
    const Containers::IConstNamedAttributes& GetVariables() const { return context.variables; }

    // Snapshot of parts of the context (CSkinParserContext::EContextFlags), owned by the
    // caller; RestoreContext copies one back in (variables and templates are replaced,
    // definitions merged with the parser's own winning).
    CSkinParserContext* CreateContext(int flags) const;
    void RestoreContext(const CSkinParserContext& source);

    // Recording of the current element's content for a later replay. Recordings do not
    // nest. EndRecordingContent hands over the recording (owned by the caller) or null.
    void BeginRecordingContent(void* owner);
    IParsedTemplate* EndRecordingContent(void** owner);

    // `text` expanded as a handler sees an attribute value: template parameters in force,
    // then variables. `out` receives an array-new text.
    void ExpandText(const char* text, char** out) const;
    // A number or constant formula; an absent or empty attribute leaves `value` (true).
    bool EvaluateNumberAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                 double& value);
    // A decimal integer or a formula truncated toward zero; absent gives 0.
    bool EvaluateIntAttribute(const Containers::IConstNamedAttributes& attributes, const char* name, int& value);
    // Path attributes resolved against the base directory; array-new texts or null.
    char* GetFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                           const char* suffix, const char* inserted);
    char* FindFileAttribute(const Containers::IConstNamedAttributes& attributes,
                            const std::vector<const char*>& parts);
    char* FindDerivedFileAttribute(const Containers::IConstNamedAttributes& attributes,
                                   const std::vector<const char*>& parts, const std::vector<const char*>& extra);
    // The absolute `path`, its links resolved, lies inside the skin's folder (the base
    // directory) or the product's data folder: where skin scripts may be read from.
    bool IsAllowedScriptFile(const char* path) const;
    // The current file and "_FILE_", "_DIR_".
    void SetCurrentFile(const char* path);
    // The path names an existing regular file (not a folder, FIFO or device); asked of the
    // file system once per parse run.
    bool CachedFileExists(const char* path);

    bool StartElement(const char* name, Containers::INamedAttributes& attributes) override;
    bool EndElement(const char* name) override;

    // SAX callbacks.
    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;
    void startDTD(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
    void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
    void externalEntityDecl(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
    xercesc::InputSource* resolveEntity(const XMLCh* publicId, const XMLCh* systemId) override;

protected:
    virtual bool DispatchStartElement(const char* name, const Containers::IConstNamedAttributes& attributes,
                                      bool& handled);
    virtual bool DispatchEndElement(const char* name, bool& handled);

    void Log(int type, const std::string& text) const;

private:
    void RegisterDirectives();
    void BeginParsing(bool fromFile);
    void EndParsing();
    void SetBuildScriptRoots();
    void SetSystemVariables();
    void PopLocalVariables();
    bool ParseSource(const xercesc::InputSource& source);
    bool StartElementAs(const char* name, Containers::INamedAttributes& attributes, std::size_t rewrites);
    bool StartTemplateInstance(const char* name, IParsedTemplate& parsedTemplate,
                               Containers::INamedAttributes& attributes);
    bool CheckElementBudget();
    void ReportBudgetExceeded(const std::string& text);
    SSkinRunBudget& Budget();
    // Takes the joined budget or a new one; false when runs nest too deep or the budget is
    // spent (reported).
    bool EnterRun();
    void LeaveRun();
    struct SRunScope;
    // The name of the document being read, without its folder; empty for text in memory.
    std::string CurrentFileName() const;
    bool ChargeDocumentBytes(std::size_t bytes);
    // Counts one more of what `count` of the run's budget counts, at most `limit`; past it
    // the run stops with `text` as its report line.
    bool ChargeMade(int SSkinRunBudget::*count, int limit, const std::string& text);
    bool CheckExpandedDepth();
    void DeleteOpenInstances();
    std::string MessageWithPosition(const char* prefix, const xercesc::SAXParseException& exception) const;
    bool EvaluateFormula(const char* text, double& value) const;
    char* GetPathValue(const Containers::IConstNamedAttributes& attributes, const char* name) const;
    char* FindFileWithSuffix(const Containers::IConstNamedAttributes& attributes,
                             const std::vector<const char*>& parts);

    // Directive handlers.
    bool OnInclude(const Containers::IConstNamedAttributes& attributes);
    bool OnIncludeOnce(const Containers::IConstNamedAttributes& attributes);
    bool OnDefine(const Containers::IConstNamedAttributes& attributes);
    bool OnDefineEnd();
    bool OnUndefine(const Containers::IConstNamedAttributes& attributes);
    bool OnUndefineEnd();
    bool OnTemplate(const Containers::IConstNamedAttributes& attributes);
    bool OnTemplateEnd();
    bool OnTemplateUnload(const Containers::IConstNamedAttributes& attributes);
    bool OnVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnLocalVariable(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatStart(const Containers::IConstNamedAttributes& attributes);
    bool OnRepeatEnd();
    bool ReturnTrue() { return true; }
    bool IncludeFile(const Containers::IConstNamedAttributes& attributes, const char* file);
    void RunRepeatIteration(IParsedTemplate& body, const Containers::IConstNamedAttributes& parameters);

    struct SLocalVariable
    {
        int depth;
        std::string name;
    };

    CSkinParserContext context;
    std::string skinPath; // of the last parse (GetSkinPath)
    std::unordered_map<std::string, bool> fileExistsCache;
    // Results of constant formulas (empty for a text that is no formula) by their text: a
    // constant formula's value depends on its text alone, and the skin's templates and
    // repeats evaluate the same texts again and again, in both passes of a load.
    mutable std::unordered_map<std::string, std::optional<double>> formulaResults;
    // Handlers by element name, looked up without making a string of the name. A reset empties
    // the places and keeps the names: every load registers mostly the same ones again.
    // A place holds the handler registered last; after a reset it is not in use, and one made
    // of an object and its method (`kept`) stays for a registration of the same.
    template <class Command>
    struct SHandlerPlace
    {
        std::unique_ptr<Command> command;
        bool inUse = false;
        bool kept = false;
    };
    template <class Command>
    using THandlerMap =
        std::unordered_map<std::string, SHandlerPlace<Command>, Containers::STransparentStringHash, std::equal_to<>>;
    template <class Command>
    static void SetHandler(THandlerMap<Command>& handlers, const char* name, std::unique_ptr<Command> command);
    template <class Command>
    static Command* FindHandler(const THandlerMap<Command>& handlers, const char* name);
    // Registers `method` on `object` for `name` with one look-up of the name: the stored handler
    // goes back in use when it calls the same, else a new one (kept) takes the place.
    template <class Made, class Command, class T, class Method>
    static bool Bind(THandlerMap<Command>& handlers, const char* name, T* object, Method method)
    {
        if (name == nullptr)
            return false;
        auto found = handlers.find(std::string_view(name));
        if (found == handlers.end())
            found = handlers.emplace(name, SHandlerPlace<Command>()).first;
        SHandlerPlace<Command>& place = found->second;
        const auto* same = place.kept ? dynamic_cast<const Made*>(place.command.get()) : nullptr;
        if (same == nullptr || same->object != object || same->method != method)
        {
            place.command = std::make_unique<Made>(object, method);
            place.kept = true;
        }
        place.inUse = true;
        return true;
    }
    THandlerMap<StartCommand> startHandlers;
    THandlerMap<EndCommand> endHandlers;
    Core::IMessageLog* log;
    bool success = true;
    Core::CCharString currentElementName;
    bool rootSeen = false;
    CTemplateParser repeatRecorder;
    int repeatCount = 0;
    int repeatStart = 0;
    std::string indexList;
    std::string indexName;
    bool recordingRepeat = false;
    std::unique_ptr<CTemplateParser> contentRecorder;
    void* recordingOwner = nullptr;
    int contentDepth = 0;
    bool inDefine = false;
    bool inUndefine = false;
    bool inTemplate = false;
    xercesc::SAX2XMLReader* reader = nullptr;
    const xercesc::Locator* locator = nullptr;
    Core::CCharString rootElementName;
    std::set<std::string> includedOnce;
    // Owned where not null: one entry per template use still open.
    std::deque<IParsedTemplateInstance*> openInstances;
    std::vector<IParsedTemplateInstance*> activeInstances;
    std::deque<SLocalVariable> localVariables;
    // Per element being handled (nested while a handler parses more): its attributes and the
    // unexpanded texts of those that name an element variable.
    struct SElementVariables
    {
        Containers::INamedAttributes* attributes;
        std::vector<std::pair<std::string, std::string>> raw;
    };
    std::vector<SElementVariables> elementVariables;
    int depth = 0;
    // Made at a run's first build-time script only: most skins have none, and making an
    // engine registers the whole script interface. The object itself comes with that first
    // script too (a sub-skin's pre-parse makes a parser of its own); until then the run's
    // settings for it wait here.
    std::unique_ptr<AngelScriptEngine::CASEngine> buildScriptEngine;
    bool buildScriptEngineMade = false;
    bool buildScriptSystemAllowed = false;
    std::vector<std::string> buildScriptRoots;
    AngelScriptEngine::CASEngine& BuildScriptEngine();
    // Hardening state of one parse run.
    int includeDepth = 0;
    // The budget of the run under way: its own, or the one it joined.
    std::shared_ptr<SSkinRunBudget> runBudget;
    std::weak_ptr<SSkinRunBudget> joinedBudget;
    bool joined = false; // the run under way joined a budget
    long expansionLimit = MaxExpandedElements;
    int documentDepth = 0;
    bool depthReported = false;
    bool budgetExceeded = false;
    bool inlineScriptsAllowed = true;
    const CSkinMemoryBudget* memoryBudget = nullptr;
    CAttributeUse attributeUse;
    CAttributeUse::CRecordingAttributes* currentRecording = nullptr;
    // The name the element being started was written as, while the attributes are checked.
    const std::string* startedAs = nullptr;
};

} // namespace Velmo::AppEngine
