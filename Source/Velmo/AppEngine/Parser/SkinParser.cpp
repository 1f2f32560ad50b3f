/*
 * Turns skin XML into calls on registered element handlers, expanding definitions, templates,
 * repeats and variables on the way. ParseFile and ParseString reset the state, enter a budgeted
 * run and feed a Xerces reader, whose callbacks arrive at StartElement and EndElement; template
 * replays enter by the same two methods. StartElement records an event, takes it as a definition,
 * expands a template or dispatches it, and EndElement has to mirror that choice so that depth,
 * openInstances and contentDepth stay balanced. Nested documents save and restore the reader,
 * locator and current file, while runs that join a budget share its counters.
 */
#include "Velmo/AppEngine/Parser/SkinParser.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/XMLNamedAttributes.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::AppEngine
{

namespace
{

// Entity references that one document may expand in all; skins need none beyond the five
// predefined ones, so a low limit only stops expansion bombs.
constexpr XMLSize_t EntityExpansionLimit = 1000;
// The variable that each UI element's prologue sets for its own attributes and children.
constexpr char ElementScaleVariable[] = "$PIXEL_SCALE_FACTOR$";

// Thrown from a SAX callback to stop reading a document the parser refuses.
struct SDocumentRefused
{
};

void StartXerces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        try
        {
            xercesc::XMLPlatformUtils::Initialize("en_US");
            std::atexit([] { xercesc::XMLPlatformUtils::Terminate(); });
        }
        catch (const xercesc::XMLException&)
        {
        }
    });
}

std::string ToUtf8(const XMLCh* text)
{
    if (text == nullptr)
        return {};
    System::CUtf16Converter converter;
    const char* utf8 = converter.ToUtf8(text);
    return utf8 == nullptr ? std::string() : std::string(utf8);
}

} // namespace

CSkinParser::CSkinParser(Core::IMessageLog* log)
    : context(log), log(log), repeatRecorder("REPEAT", nullptr, log)
{
    // Room for the handlers of a skin's passes (a few hundred names) without rehashing as
    // they come: a sub-skin's pre-parse registers them all on a new parser.
    startHandlers.reserve(384);
    endHandlers.reserve(128);
    StartXerces();
    RegisterDirectives();
}

CSkinParser::~CSkinParser()
{
    // Instances point into the templates: they go first.
    DeleteOpenInstances();
    contentRecorder.reset();
}

void CSkinParser::Log(int type, const std::string& text) const
{
    if (log != nullptr)
        log->LogMessage(type, text.c_str(), 0);
}

// --- Handlers ------------------------------------------------------------------------------

template <class Command>
void CSkinParser::SetHandler(THandlerMap<Command>& handlers, const char* name, std::unique_ptr<Command> command)
{
    // Reuses the place that ResetHandlers left behind, so registering a known name again adds no
    // map node and destroys the command it replaces. The new command is not kept, so the next
    // ResetHandlers drops it.
    auto found = handlers.find(std::string_view(name));
    if (found == handlers.end())
        found = handlers.emplace(name, SHandlerPlace<Command>()).first;
    SHandlerPlace<Command>& place = found->second;
    place.command = std::move(command);
    place.inUse = true;
    place.kept = false;
}

template <class Command>
Command* CSkinParser::FindHandler(const THandlerMap<Command>& handlers, const char* name)
{
    const auto found = handlers.find(std::string_view(name));
    return found != handlers.end() && found->second.inUse ? found->second.command.get() : nullptr;
}

bool CSkinParser::RegisterStartElementHandler(const char* name, StartCommand* command)
{
    std::unique_ptr<StartCommand> owned(command);
    if (name == nullptr)
        return false;
    SetHandler(startHandlers, name, std::move(owned));
    return true;
}

bool CSkinParser::RegisterEndElementHandler(const char* name, EndCommand* command)
{
    std::unique_ptr<EndCommand> owned(command);
    if (name == nullptr)
        return false;
    SetHandler(endHandlers, name, std::move(owned));
    return true;
}

// Marks every place unused but leaves the names in the maps; kept commands stay in memory, the
// others are destroyed. Then the directives are registered anew, since they were dropped too. A
// handler that is not kept must not call this while it executes, as that would delete the running
// command.
void CSkinParser::ResetHandlers()
{
    const auto drop = [](auto& handlers) {
        for (auto& entry : handlers)
        {
            entry.second.inUse = false;
            if (!entry.second.kept)
                entry.second.command.reset();
        }
    };
    drop(startHandlers);
    drop(endHandlers);
    RegisterDirectives();
}

void CSkinParser::RegisterDirectives()
{
    RegisterStartElementHandler("INCLUDE", this, &CSkinParser::OnInclude);
    RegisterEndElementHandler("INCLUDE", this, &CSkinParser::ReturnTrue);
    RegisterStartElementHandler("INCLUDE_ONCE", this, &CSkinParser::OnIncludeOnce);
    RegisterEndElementHandler("INCLUDE_ONCE", this, &CSkinParser::ReturnTrue);
    RegisterStartElementHandler("DEFINE", this, &CSkinParser::OnDefine);
    RegisterEndElementHandler("DEFINE", this, &CSkinParser::OnDefineEnd);
    RegisterStartElementHandler("UNDEFINE", this, &CSkinParser::OnUndefine);
    RegisterEndElementHandler("UNDEFINE", this, &CSkinParser::OnUndefineEnd);
    RegisterStartElementHandler("TEMPLATE", this, &CSkinParser::OnTemplate);
    RegisterEndElementHandler("TEMPLATE", this, &CSkinParser::OnTemplateEnd);
    // Needs no end handler: DispatchEndElement returns true for a name without one.
    RegisterStartElementHandler("TEMPLATE_UNLOAD", this, &CSkinParser::OnTemplateUnload);
    RegisterStartElementHandler("VARIABLE", this, &CSkinParser::OnVariable);
    RegisterEndElementHandler("VARIABLE", this, &CSkinParser::ReturnTrue);
    RegisterStartElementHandler("LOCAL_VARIABLE", this, &CSkinParser::OnLocalVariable);
    RegisterEndElementHandler("LOCAL_VARIABLE", this, &CSkinParser::ReturnTrue);
    RegisterStartElementHandler("REPEAT", this, &CSkinParser::OnRepeatStart);
    RegisterEndElementHandler("REPEAT", this, &CSkinParser::OnRepeatEnd);
}

// --- Parse runs ----------------------------------------------------------------------------

void CSkinParser::SetBaseDirectory(const char* path)
{
    context.baseDirectory = path;
}

// Holds a parse run's budget for the length of the run.
struct CSkinParser::SRunScope
{
    // LeaveRun runs also after a refusal, because a joined run refused for its nesting has already
    // raised that count. Create the scope after BeginParsing, which clears the budgetExceeded and
    // success values that a refusal sets here.
    explicit SRunScope(CSkinParser& parser) : parser(parser), allowed(parser.EnterRun()) {}
    SRunScope(const SRunScope&) = delete;
    SRunScope& operator=(const SRunScope&) = delete;
    ~SRunScope() { parser.LeaveRun(); }
    CSkinParser& parser;
    const bool allowed;
};

std::shared_ptr<SSkinRunBudget> CSkinParser::MakeRunBudget(long limit, Core::IMessageLog* log)
{
    auto budget = std::make_shared<SSkinRunBudget>();
    budget->limit = limit;
    budget->log = log;
    return budget;
}

bool CSkinParser::EnterRun()
{
    // The lock succeeds only while someone still holds the budget this parser was told to join.
    // Otherwise the run makes its own, with expansionLimit, and cannot be refused at this point.
    runBudget = joinedBudget.lock();
    joined = runBudget != nullptr;
    if (!joined)
    {
        runBudget = MakeRunBudget(expansionLimit, log);
        return true;
    }
    if (++runBudget->nesting > MaxNestedRuns)
    {
        Log(Core::IMessageLog::MessageError,
            "Sub-skins nested more than " + std::to_string(MaxNestedRuns) + " levels deep");
        success = false;
        return false;
    }
    // A run inside another (a sub-skin read while its skin loads) costs what an inclusion does.
    runBudget->expandedElements += InclusionElementCost - 1;
    // Adds the last unit itself, hence the minus one above: if an inclusion cost 50, 49 would be
    // added there and 1 here.
    return CheckElementBudget();
}

void CSkinParser::LeaveRun()
{
    if (joined)
        --runBudget->nesting;
    else if (runBudget)
        runBudget->log = nullptr; // a reload queued meanwhile may hold the budget longer than the log lives
    joined = false;
    runBudget.reset();
}

SSkinRunBudget& CSkinParser::Budget()
{
    // Replays outside a run (a collection's items) count against a budget of the parser's own.
    if (!runBudget)
        runBudget = MakeRunBudget(expansionLimit, log);
    // A budget made here stays in runBudget, so further replays add to the same counts until a run
    // replaces it.
    return *runBudget;
}

// Replays inside the current budget when there is one, else opens a run just for the replay. False
// means the run was refused and `replay` was not called; true does not tell whether the replayed
// elements succeeded, which is kept in `success`.
bool CSkinParser::RunReplay(const std::function<void()>& replay)
{
    if (runBudget)
    {
        replay();
        return true;
    }
    const SRunScope run(*this);
    if (run.allowed)
        replay();
    return run.allowed;
}

bool CSkinParser::ChargeScriptEngine()
{
    return ChargeMade(&SSkinRunBudget::scriptEngines, MaxScriptEngines,
                      "Skin too large: more than " + std::to_string(MaxScriptEngines) +
                          " script engines (one for each sub-skin, worker model or collection item with scripts)");
}

bool CSkinParser::ChargeWorkerModel()
{
    return ChargeMade(&SSkinRunBudget::workerModels, MaxWorkerModels,
                      "Skin too large: more than " + std::to_string(MaxWorkerModels) +
                          " worker models (each runs a thread of its own)");
}

// `count` picks the counter in the shared budget. It is raised before the test, so with a limit of
// 3 the third charge passes and the fourth stops the run.
bool CSkinParser::ChargeMade(int SSkinRunBudget::*count, int limit, const std::string& text)
{
    SSkinRunBudget& budget = Budget();
    if (++(budget.*count) <= limit)
        return true;
    StopRun(text);
    return false;
}

void CSkinParser::StopRun(const std::string& text)
{
    if (!Budget().exceeded)
        ReportBudgetExceeded(text);
    budgetExceeded = true;
    success = false;
}

bool CSkinParser::ParseFile(const char* path)
{
    CoreUtilities::CScopedCLocale cLocale;
    BeginParsing(true);
    const SRunScope run(*this);
    if (!run.allowed)
    {
        EndParsing();
        return false;
    }
    Core::CCharString file(path);
    System::MakeAbsolutePath(file, context.baseDirectory.GetCString());
    System::NormalizePath(file);
    char* folder = System::GetFolderPath(file.GetCString());
    context.baseDirectory = Core::CCharString(folder, true);
    skinPath = file.GetCString();
    // BeginParsing took the roots from the earlier base directory. They are rebuilt for the skin's
    // own folder before the document can ask for a build-time script, since BuildScriptEngine
    // reads them once.
    SetBuildScriptRoots();
    const bool result = DoParseFile(file.GetCString());
    EndParsing();
    return result;
}

bool CSkinParser::ParseString(const char* text)
{
    CoreUtilities::CScopedCLocale cLocale;
    skinPath = context.baseDirectory.GetCString();
    BeginParsing(false);
    const SRunScope run(*this);
    if (!run.allowed)
    {
        EndParsing();
        return false;
    }
    const bool result = DoParseString(text);
    EndParsing();
    return result;
}

// Clears what belongs to one parse, also when an earlier one did not reach EndParsing. Definitions
// and templates already in the context are not cleared here but in EndParsing, so whatever was put
// there before the parse takes part in it.
void CSkinParser::BeginParsing(bool fromFile)
{
    DeleteOpenInstances();
    activeInstances.clear();
    repeatRecorder.Clear();
    repeatCount = repeatStart = 0;
    indexList.clear();
    indexName.clear();
    recordingRepeat = false;
    includedOnce.clear();
    fileExistsCache.clear();
    localVariables.clear();
    contentRecorder.reset();
    recordingOwner = nullptr;
    contentDepth = 0;
    rootSeen = inDefine = inUndefine = inTemplate = false;
    depth = 0;
    includeDepth = 0;
    budgetExceeded = false;
    documentDepth = 0;
    depthReported = false;
    inlineScriptsAllowed = fromFile;
    success = true;
    if (buildScriptEngine)
        buildScriptEngine->Destroy();
    buildScriptEngineMade = false;
    // "system" only for skins read from files.
    buildScriptSystemAllowed = fromFile;
    SetBuildScriptRoots();
    SetSystemVariables();
}

// Build-time scripts reach the skin's folder and the product's data folder.
void CSkinParser::SetBuildScriptRoots()
{
    buildScriptRoots.clear();
    if (context.baseDirectory.GetLength() > 0)
        buildScriptRoots.emplace_back(context.baseDirectory.GetCString());
    char* dataFolder = nullptr;
    if (System::GetModuleDataFolderPath(dataFolder) && dataFolder != nullptr && dataFolder[0] != 0)
        buildScriptRoots.emplace_back(dataFolder);
    delete[] dataFolder;
}

// The engine is created at the first request of a parse, so a skin without build-time scripts does
// not pay for it. Permission and roots are handed over before Create and not again in the same
// parse: change them only before the first call.
AngelScriptEngine::CASEngine& CSkinParser::BuildScriptEngine()
{
    if (!buildScriptEngine)
        buildScriptEngine = std::make_unique<AngelScriptEngine::CASEngine>();
    if (!buildScriptEngineMade)
    {
        buildScriptEngineMade = true;
        buildScriptEngine->SetSystemCommandAllowed(buildScriptSystemAllowed);
        buildScriptEngine->SetAllowedRoots(buildScriptRoots);
        buildScriptEngine->Create(log, true, true);
    }
    return *buildScriptEngine;
}

// Empties the context for the next parse. `success` and `budgetExceeded` keep their values, so the
// outcome can still be read afterwards; BeginParsing resets them.
void CSkinParser::EndParsing()
{
    // Open template uses point into the templates: delete them before the templates go.
    DeleteOpenInstances();
    activeInstances.clear();
    contentRecorder.reset();
    recordingOwner = nullptr;
    contentDepth = 0;
    localVariables.clear();
    context.ClearDefinitions();
    context.templates.Clear();
    repeatRecorder.Clear();
    repeatCount = repeatStart = 0;
    indexList.clear();
    indexName.clear();
    recordingRepeat = false;
    context.variables.Clear();
    includedOnce.clear();
    rootSeen = inDefine = inUndefine = inTemplate = false;
    context.baseDirectory = "";
    depth = 0;
    includeDepth = 0;
    if (buildScriptEngine)
        buildScriptEngine->Destroy();
}

// A null entry stands for a template use that was refused or replayed in one go, and deleting null
// does nothing. activeInstances still holds the deleted pointers afterwards, so BeginParsing and
// EndParsing clear it right away.
void CSkinParser::DeleteOpenInstances()
{
    for (IParsedTemplateInstance* instance : openInstances)
        delete instance;
    openInstances.clear();
}

bool CSkinParser::DoParseFile(const char* path)
{
    const Core::CCharString previousFile(context.currentFile);
    const xercesc::Locator* previousLocator = locator;
    // Until the new reader supplies its locator, messages would otherwise carry a line of the
    // including document; with null, GetCurrentLine gives 0.
    locator = nullptr;
    SetCurrentFile(path);
    bool result = false;
    // Each inclusion reads and parses its file anew: it counts as many elements.
    if (includeDepth > 0)
        Budget().expandedElements += InclusionElementCost - 1;
    // ParseSource raises includeDepth, so it is 0 for the document that starts a run: only
    // included files are charged. The budget is tested first, so a spent run ends here without
    // reading the file.
    if (includeDepth > 0 && !CheckElementBudget())
    {
        success = false;
    }
    else if (includeDepth >= MaxIncludeDepth)
    {
        Log(Core::IMessageLog::MessageError, std::string(context.currentFile.GetCString()) +
                                                 ": inclusion nested more than " +
                                                 std::to_string(MaxIncludeDepth) + " levels deep");
        success = false;
    }
    else
    {
        // Read through the safe reader: a FIFO, device or folder is refused without blocking,
        // and the documents of one run share a byte budget (an INCLUDE in a REPEAT reads its
        // file again each time).
        std::string bytes;
        const auto read = CoreUtilities::ReadRegularFile(context.currentFile.GetCString(),
                                                         CoreUtilities::MaxSkinTextFileBytes, bytes);
        if (read == CoreUtilities::EFileReadResult::Missing)
            Log(Core::IMessageLog::MessageError, std::string(context.currentFile.GetCString()) + ": file does not exist");
        else if (read != CoreUtilities::EFileReadResult::Ok)
            Log(Core::IMessageLog::MessageError, std::string(context.currentFile.GetCString()) + ": " +
                                                     CoreUtilities::DescribeFileReadResult(read));
        else if (ChargeDocumentBytes(bytes.size()))
        {
            try
            {
                const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                                        context.currentFile.GetCString(), false);
                result = ParseSource(source);
            }
            catch (const xercesc::XMLException&)
            {
                Log(Core::IMessageLog::MessageError, "Internal error");
                result = false;
            }
        }
        if (read != CoreUtilities::EFileReadResult::Ok)
            success = false;
    }
    SetCurrentFile(previousFile.GetCString());
    locator = previousLocator;
    return result;
}

bool CSkinParser::DoParseString(const char* text)
{
    if (text == nullptr)
        return false;
    if (includeDepth >= MaxIncludeDepth)
    {
        Log(Core::IMessageLog::MessageError,
            "INCLUDE content nested more than " + std::to_string(MaxIncludeDepth) + " levels deep");
        success = false;
        return false;
    }
    const xercesc::Locator* previousLocator = locator;
    locator = nullptr;
    const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text), std::strlen(text), "", false);
    const bool result = ParseSource(source);
    locator = previousLocator;
    return result;
}

bool CSkinParser::ParseSource(const xercesc::InputSource& source)
{
    xercesc::SAX2XMLReader* previousReader = reader;
    const int previousDocumentDepth = documentDepth;
    bool result = false;
    ++includeDepth;
    try
    {
        std::unique_ptr<xercesc::SAX2XMLReader> newReader(xercesc::XMLReaderFactory::createXMLReader());
        // The reader is given only a pointer, so the manager has to live until parse returns.
        xercesc::SecurityManager securityManager;
        securityManager.setEntityExpansionLimit(EntityExpansionLimit);
        newReader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        newReader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        newReader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        newReader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &securityManager);
        newReader->setContentHandler(this);
        newReader->setErrorHandler(this);
        newReader->setLexicalHandler(this);
        newReader->setDeclarationHandler(this);
        newReader->setEntityResolver(this);
        reader = newReader.get();
        try
        {
            newReader->parse(source);
            // Elements that fail and recoverable errors clear `success` without stopping the
            // reader, so a normal return from parse proves nothing. `success` covers the whole
            // run: an included document returns false also when something before it failed.
            result = success;
        }
        catch (const SDocumentRefused&)
        {
            success = false;
            result = false;
        }
        reader = previousReader;
    }
    catch (const xercesc::OutOfMemoryException&)
    {
        Log(Core::IMessageLog::MessageError, "Out of memory");
        success = false;
    }
    catch (const std::bad_alloc&)
    {
        Log(Core::IMessageLog::MessageError, "Out of memory");
        success = false;
    }
    catch (...)
    {
        Log(Core::IMessageLog::MessageError, "Internal error");
        success = false;
    }
    // Repeated for the outer catches, which skip the restore above; `reader` would be left
    // pointing at a reader already destroyed.
    reader = previousReader;
    // A refused document never sends its remaining end tags. If an inclusion starts at depth 5 and
    // is refused at 40, this returns the count to 5 for the including document. Since the count is
    // not reset on entry, nested inclusions add up towards MaxDocumentDepth.
    documentDepth = previousDocumentDepth;
    --includeDepth;
    return result;
}

// --- SAX callbacks -------------------------------------------------------------------------

void CSkinParser::setDocumentLocator(const xercesc::Locator* newLocator)
{
    locator = newLocator;
}

int CSkinParser::GetCurrentLine() const
{
    return locator == nullptr ? 0 : static_cast<int>(locator->getLineNumber());
}

void CSkinParser::startElement(const XMLCh*, const XMLCh*, const XMLCh* qName, const xercesc::Attributes& attributes)
{
    const std::string name = ToUtf8(qName);
    currentElementName = name.c_str();
    if (++documentDepth > MaxDocumentDepth)
    {
        Log(Core::IMessageLog::MessageError, "line " + std::to_string(GetCurrentLine()) + ": elements nested more than " +
                                                 std::to_string(MaxDocumentDepth) + " levels deep");
        throw SDocumentRefused();
    }
    CXMLNamedAttributes set;
    const XMLSize_t count = attributes.getLength();
    for (XMLSize_t i = 0; i < count; ++i)
        set.SetValue(attributes.getQName(i), attributes.getValue(i));
    StartElement(name.c_str(), set);
}

void CSkinParser::endElement(const XMLCh*, const XMLCh*, const XMLCh* qName)
{
    const std::string name = ToUtf8(qName);
    currentElementName = name.c_str();
    --documentDepth;
    EndElement(name.c_str());
}

std::string CSkinParser::MessageWithPosition(const char* prefix, const xercesc::SAXParseException& exception) const
{
    char number[64];
    std::snprintf(number, sizeof number, prefix, static_cast<int>(exception.getLineNumber()));
    Core::CCharString relative(context.currentFile);
    System::MakeRelativePath(relative, context.baseDirectory.GetCString());
    return std::string(number) + ToUtf8(exception.getMessage()) + " (" + relative.GetCString() + ")";
}

void CSkinParser::warning(const xercesc::SAXParseException& exception)
{
    Log(Core::IMessageLog::MessageWarning, MessageWithPosition("%d: ", exception));
}

void CSkinParser::error(const xercesc::SAXParseException& exception)
{
    success = false;
    Log(Core::IMessageLog::MessageError, MessageWithPosition("line %d: ", exception));
}

void CSkinParser::fatalError(const xercesc::SAXParseException& exception)
{
    success = false;
    Log(Core::IMessageLog::MessageError, MessageWithPosition("Fatal error line %d: ", exception));
}

// A DOCTYPE without identifiers passes; entity declarations in its internal subset are refused by
// the callbacks below.
void CSkinParser::startDTD(const XMLCh*, const XMLCh* publicId, const XMLCh* systemId)
{
    // An external DTD could pull in anything: refused before it is looked at.
    if ((publicId != nullptr && publicId[0] != 0) || (systemId != nullptr && systemId[0] != 0))
    {
        Log(Core::IMessageLog::MessageError, "line " + std::to_string(GetCurrentLine()) +
                                                 ": external document type definitions are not allowed in skins");
        throw SDocumentRefused();
    }
}

void CSkinParser::internalEntityDecl(const XMLCh* name, const XMLCh*)
{
    Log(Core::IMessageLog::MessageError, "line " + std::to_string(GetCurrentLine()) + ": entity '" + ToUtf8(name) +
                                             "': entity declarations are not allowed in skins");
    throw SDocumentRefused();
}

void CSkinParser::externalEntityDecl(const XMLCh* name, const XMLCh*, const XMLCh*)
{
    internalEntityDecl(name, nullptr);
}

// Throws rather than returning null, since null would leave the entity to the reader.
xercesc::InputSource* CSkinParser::resolveEntity(const XMLCh*, const XMLCh* systemId)
{
    Log(Core::IMessageLog::MessageError, "external entity '" + ToUtf8(systemId) + "' is not loaded");
    throw SDocumentRefused();
}

// --- Element events ------------------------------------------------------------------------

bool CSkinParser::CheckElementBudget()
{
    // Counts one element and tells whether it may be handled. A run that is already stopped is
    // refused without counting or logging. A refusal by the memory budget stops this run only and
    // leaves `exceeded` unset, while passing the element limit marks the shared budget, which
    // other runs notice at their next check.
    SSkinRunBudget& budget = Budget();
    if (budget.exceeded && !budgetExceeded)
    {
        // A run nested in this one (or the one it joined) spent the budget they share.
        budgetExceeded = true;
        success = false;
    }
    if (budgetExceeded)
        return false;
    if (memoryBudget != nullptr && memoryBudget->WasExceeded())
    {
        budgetExceeded = true;
        success = false;
        return false;
    }
    if (++budget.expandedElements <= budget.limit)
        return true;
    ReportBudgetExceeded("Skin too large: more than " + std::to_string(budget.limit) +
                         " elements and directive iterations after expansion");
    return false;
}

// The size is added before the test, so an overrunning document is refused before it is parsed.
// With a limit of 100 bytes, files of 60 and 50 bytes bring the total to 110, and the second is
// not parsed.
bool CSkinParser::ChargeDocumentBytes(std::size_t bytes)
{
    SSkinRunBudget& budget = Budget();
    budget.documentBytes += bytes;
    if (budget.documentBytes <= MaxDocumentBytes)
        return true;
    if (!budgetExceeded && !budget.exceeded)
        ReportBudgetExceeded("Skin too large: its documents and inclusions take more than " +
                             std::to_string(MaxDocumentBytes) + " bytes");
    budgetExceeded = true;
    success = false;
    return false;
}

// Marks this run and the budget it shares as spent; the line goes to the outermost run's log too.
void CSkinParser::ReportBudgetExceeded(const std::string& text)
{
    SSkinRunBudget& budget = Budget();
    budgetExceeded = budget.exceeded = true;
    success = false;
    Log(Core::IMessageLog::MessageError, text);
    if (budget.log != nullptr && budget.log != log)
        budget.log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
}

// Logs once per parse and then refuses in silence, as a deep recursion would hit the limit again
// and again.
bool CSkinParser::CheckExpandedDepth()
{
    if (depth < MaxExpandedDepth)
        return true;
    if (!depthReported)
        Log(Core::IMessageLog::MessageError, "Elements nested more than " + std::to_string(MaxExpandedDepth) +
                                                 " levels deep after expansion");
    depthReported = true;
    success = false;
    return false;
}

bool CSkinParser::StartElement(const char* name, Containers::INamedAttributes& attributes)
{
    bool result = false;
    // `startedAs` points to a local string and a handler may start further elements through a
    // replay, so the outer pointer is put back before `written` goes. The copy is made only while
    // attribute use is followed.
    if (attributeUse.IsActive())
    {
        const std::string written(name);
        const std::string* const outer = std::exchange(startedAs, &written);
        result = CheckElementBudget() && StartElementAs(name, attributes, 0);
        startedAs = outer;
    }
    else
        result = CheckElementBudget() && StartElementAs(name, attributes, 0);
    success = success && result;
    return result;
}

// The order of the branches decides what an element means. A REPEAT body is recorded as written,
// so its variables and definitions wait for the replay; children of DEFINE and UNDEFINE are names
// to add or drop; only the rest is expanded and dispatched. `rewrites` counts the definitions
// followed so far for this element.
bool CSkinParser::StartElementAs(const char* name, Containers::INamedAttributes& attributes, std::size_t rewrites)
{
    if (recordingRepeat)
    {
        repeatRecorder.RecordStartElement(name, attributes);
        return true;
    }
    if (inDefine)
    {
        // Raised before the refusal, because the end tag of a refused definition lowers it as
        // well.
        ++depth;
        if (FindHandler(startHandlers, name) != nullptr)
        {
            Log(Core::IMessageLog::MessageError,
                std::string(name) +
                    ": you cannot redefine reserved elements. Please choose another name for your definition");
            return false;
        }
        // Variables are replaced now, so the definition keeps the values in force here and not
        // those at its later uses.
        context.variables.ReplaceVariablesInAttributes(attributes, '$');
        context.Define(name, attributes);
        return true;
    }
    if (inTemplate)
    {
        context.templates.RecordStartElement(name, attributes);
        return true;
    }
    if (inUndefine)
    {
        ++depth;
        context.Undefine(name);
        return true;
    }
    if (rootElementName.GetLength() > 0)
    {
        if (!rootSeen)
        {
            // Set before the comparison, so a wrong root is reported once and its children are not
            // tested as roots.
            rootSeen = true;
            if (std::strcmp(name, rootElementName.GetCString()) != 0)
            {
                Log(Core::IMessageLog::MessageError,
                    std::string("Invalid file: root element must be '") + rootElementName.GetCString() + "'");
                return false;
            }
            constexpr ModelAttributes::SAttributeRule kBuildTimeScriptInclude{"build_time_script_include",
                                                                              ModelAttributes::ERead::kText};
            attributeUse.Accept(name, kBuildTimeScriptInclude.name);
            if (const char* script = ModelAttributes::ReadText(attributes, kBuildTimeScriptInclude))
            {
                Core::CCharString path(script);
                System::MakeAbsolutePath(path, context.baseDirectory.GetCString());
                System::NormalizePath(path);
                if (path.GetLength() > 0)
                {
                    // Tested on the absolute, normalized path, the same text that is handed to the
                    // engine. A refusal fails the parse, yet the root is still handled.
                    if (!IsAllowedScriptFile(path.GetCString()))
                    {
                        Log(Core::IMessageLog::MessageError,
                            std::string(path.GetCString()) +
                                ": build-time scripts are only read from the skin's folder or the product's data "
                                "folders");
                        success = false;
                    }
                    else if (!BuildScriptEngine().AddScriptFile(path.GetCString(), log) ||
                             !buildScriptEngine->BuildModule(log))
                        success = false;
                }
            }
        }
        else if (std::strcmp(name, rootElementName.GetCString()) == 0)
        {
            Log(Core::IMessageLog::MessageError,
                std::string("Invalid file: '") + rootElementName.GetCString() + "' is reserved for root element");
            return false;
        }
    }
    // The element gets the defaults it lacks and starts again as its base type. With A based on B
    // and B on C, A is rewritten twice and handled as C. With A on B and B on A, the third lookup
    // finds `rewrites` at 2, equal to the two definitions, and is refused.
    if (const char* base = context.ApplyDefinition(name, attributes))
    {
        // A chain longer than the number of definitions must come back to one of its names.
        if (rewrites >= context.GetDefinitionsCount())
        {
            Log(Core::IMessageLog::MessageError,
                std::string(name) + ": the definition leads back to itself through its base types");
            return false;
        }
        const std::string baseName(base); // the definition may be replaced while handling
        return StartElementAs(baseName.c_str(), attributes, rewrites + 1);
    }
    // Keeps the unreplaced text of attributes that use the scale variable, taken before the
    // replacement below overwrites it, so that RefreshElementVariables can work them out again.
    // `scaling` itself is left out and keeps its first value.
    SElementVariables own{&attributes, {}};
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(attributes.CreateNamesIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> values(attributes.CreateValuesIterator());
        for (names->Begin(), values->Begin(); !names->IsAtEnd() && !values->IsAtEnd(); names->Next(), values->Next())
            if (std::strstr(values->GetValue(), ElementScaleVariable) != nullptr &&
                std::strcmp(names->GetValue(), "scaling") != 0)
                own.raw.emplace_back(names->GetValue(), values->GetValue());
    }
    context.variables.ReplaceVariablesInAttributes(attributes, '$');
    // Looked up after the replacement, so a template receives values and not references as
    // parameters. It comes before the content recorder: a template used inside recorded content is
    // expanded at once, and the elements it emits are what is recorded.
    if (IParsedTemplate* found = context.templates.GetTemplates().Find(name))
        return StartTemplateInstance(name, *found, attributes);
    if (contentRecorder && contentDepth >= 0)
    {
        ++contentDepth;
        contentRecorder->RecordStartElement(name, attributes);
        return true;
    }
    ++depth;
    bool handled = false;
    elementVariables.push_back(std::move(own));
    bool result = true;
    if (attributeUse.IsActive())
    {
        const std::string tag(name); // a handler may parse more, changing the current names
        const std::string file = CurrentFileName();
        const int line = GetCurrentLine();
        CAttributeUse::CRecordingAttributes recording(attributes, attributeUse.ReadNames(name));
        CAttributeUse::CRecordingAttributes* const outer = std::exchange(currentRecording, &recording);
        result = DispatchStartElement(name, recording, handled);
        currentRecording = outer;
        if (handled)
            attributeUse.Handled(tag.c_str(), attributes, file.c_str(), line, recording.Walked(),
                                 result && !recording.Unchecked(),
                                 rewrites > 0 && startedAs != nullptr ? *startedAs : std::string());
    }
    else
        result = DispatchStartElement(name, attributes, handled);
    elementVariables.pop_back();
    return result;
}

std::string CSkinParser::CurrentFileName() const
{
    const char* path = context.currentFile.GetCString();
    if (path == nullptr)
        return std::string();
    // "/skins/a/main.xml" gives "main.xml"; a path without a slash is returned whole.
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void CSkinParser::ReportUnknownAttributes()
{
    if (!attributeUse.IsActive())
        return;
    for (const std::string& line : attributeUse.End())
        Log(Core::IMessageLog::MessageWarning, line);
}

// Applies a changed scale variable to the element now being handled, the innermost one on the
// stack. It starts from the raw text, because the attribute no longer holds the reference: a width
// of "$PIXEL_SCALE_FACTOR$" replaced by 1 becomes 2 once the variable is 2. Outside a handler
// there is nothing to do.
void CSkinParser::RefreshElementVariables()
{
    if (elementVariables.empty())
        return;
    SElementVariables& element = elementVariables.back();
    for (const auto& [name, raw] : element.raw)
    {
        Core::CCharString text(raw.c_str());
        context.variables.ReplaceVariables(text, '$');
        element.attributes->SetValue(name.c_str(), text.GetCString());
    }
}

bool CSkinParser::StartTemplateInstance(const char* name, IParsedTemplate& parsedTemplate,
                                        Containers::INamedAttributes& attributes)
{
    if (!CheckExpandedDepth())
    {
        // A refused use also gets an entry: the end tag comes all the same, and EndElement takes
        // one entry for each template end tag. Without it, that tag would finish an outer use.
        openInstances.push_back(nullptr);
        return false;
    }
    if (parsedTemplate.GetInstancesCount() >= MaxTemplateInstances || budgetExceeded)
    {
        if (!budgetExceeded)
            Log(Core::IMessageLog::MessageWarning,
                std::string("Recursion detected: '") + name + " has been recursively instantiated more than " +
                    std::to_string(MaxTemplateInstances) + " times.");
        openInstances.push_back(nullptr);
        return false;
    }
    // Lets the body run one level deeper, so that its local variables go at PopLocalVariables
    // below. For a use at depth 4 that is replayed whole, the body runs at 5, and what was
    // declared there goes when the depth is 4 again.
    ++depth;
    IParsedTemplateInstance* instance = parsedTemplate.CreateInstance(attributes, *this);
    activeInstances.push_back(nullptr);
    activeInstances.push_back(instance);
    // True means that the body had no inner-content point left, so the use is complete and only a
    // null entry remains for its end tag. False leaves the instance open, with its two active
    // entries, until EndElement resumes it.
    if (instance->Resume())
    {
        // Removes this use's two entries, which are last again once the replay is done.
        activeInstances.resize(activeInstances.size() - 2);
        delete instance;
        instance = nullptr;
    }
    --depth;
    PopLocalVariables();
    // Pushed after the replay, which gives the order the end tags need. If the body of T wraps its
    // inner-content point in a template U, U's entry is pushed first and T's on top. The end of T
    // pops T and resumes it, and that replay emits the end of U, which finds its own entry.
    openInstances.push_back(instance);
    return true;
}

bool CSkinParser::EndElement(const char* name)
{
    bool result = true;
    // The REPEAT end tag at nesting 0 belongs to the element being recorded and has to reach its
    // end handler; that of a REPEAT inside the body is recorded like other content. The TEMPLATE
    // test below works alike.
    if (recordingRepeat && repeatRecorder.GetRecordingStackSize() != 1 &&
        !(std::strcmp(name, "REPEAT") == 0 && repeatRecorder.GetNesting() == 0))
    {
        repeatRecorder.RecordEndElement(name);
        return true;
    }
    if (inTemplate && context.templates.GetRecordingStackSize() != 1 &&
        !(std::strcmp(name, "TEMPLATE") == 0 && context.templates.GetNesting() == 0))
    {
        context.templates.RecordEndElement(name);
        return true;
    }
    std::string elementName(name);
    // Inside DEFINE the start tag has just made this name a definition, so following it would end
    // the element under its base type's name.
    if (!inDefine && !inUndefine)
    {
        // Ended as its base type; a chain that loops was refused at the start tag.
        std::size_t rewrites = 0;
        // The document ends the element by the name it was written with, so the same chain is
        // followed as at the start to reach the same template or handler.
        while (const char* base = context.GetBaseType(elementName.c_str()))
        {
            if (rewrites++ >= context.GetDefinitionsCount())
            {
                success = false;
                return false;
            }
            elementName = base;
        }
    }
    // Returns without touching `depth`, which StartTemplateInstance has already put back.
    if (context.templates.GetTemplates().Find(elementName.c_str()) != nullptr)
    {
        if (!openInstances.empty())
        {
            IParsedTemplateInstance* instance = openInstances.back();
            // Taken off before Resume, because the rest of the body may push and pop entries of
            // its own.
            openInstances.pop_back();
            if (instance != nullptr)
            {
                instance->Resume();
                delete instance;
                if (activeInstances.size() >= 2)
                    activeInstances.resize(activeInstances.size() - 2);
            }
        }
        return true;
    }
    // At contentDepth 0 the tag closes the element whose content is being recorded, so it goes on
    // to the end handler.
    if (contentRecorder && contentDepth > 0)
    {
        --contentDepth;
        contentRecorder->RecordEndElement(elementName.c_str());
        return true;
    }
    if ((inDefine && elementName != "DEFINE") || (inUndefine && elementName != "UNDEFINE"))
        result = true;
    else
    {
        bool handled = false;
        result = DispatchEndElement(elementName.c_str(), handled);
    }
    --depth;
    PopLocalVariables();
    success = success && result;
    return result;
}

bool CSkinParser::DispatchStartElement(const char* name, const Containers::IConstNamedAttributes& attributes,
                                       bool& handled)
{
    handled = false;
    if (StartCommand* command = FindHandler(startHandlers, name))
    {
        handled = true;
        return command->Execute(attributes);
    }
    // An unknown tag is no failure: its children are still read.
    if (reportUnhandledTags)
        Log(Core::IMessageLog::MessageInformation, std::string("Skipping '") + name + "': unknown tag");
    return true;
}

bool CSkinParser::DispatchEndElement(const char* name, bool& handled)
{
    handled = false;
    EndCommand* command = FindHandler(endHandlers, name);
    if (command == nullptr)
        return true;
    handled = true;
    return command->Execute();
}

// Locals lie in the order of declaration, so the deepest are last and the loop can stop at the
// first that stays. With depth 3 and locals declared at 2, 3, 4 and 4, the two at 4 are removed.
void CSkinParser::PopLocalVariables()
{
    while (!localVariables.empty() && localVariables.back().depth > depth)
    {
        context.variables.Remove(localVariables.back().name.c_str());
        localVariables.pop_back();
    }
}

} // namespace Velmo::AppEngine
