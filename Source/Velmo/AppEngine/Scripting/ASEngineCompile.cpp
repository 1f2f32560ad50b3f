#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>
#include <angelscript/scriptbuilder.h>

#include <pthread.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "Velmo/AppEngine/Scripting/ASEngineShared.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/SafeFileRead.h"

// Compiling on CASEngine: the large stack, the compile check in the compile server, the
// guarded compile in the host, local functions and includes.

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;
using EngineShared::CoarseNow;
using EngineShared::KeepForever;
using EngineShared::SetScriptException;

constexpr const char LocalScriptName[] = "_LocalScript_";

// Time a compile check may take at least, and when the runs have no time budget.
constexpr std::chrono::milliseconds MinimumCompileCheckTime{2000};
constexpr std::chrono::milliseconds NoTimeBudgetCompileLimit{60000};

// Text form of a type id's declaration, with its namespace ("void" for 0).
std::string TypeDeclaration(AS::asIScriptEngine* engine, int typeId)
{
    if (typeId == 0)
        return "void";
    const char* declaration = engine->GetTypeDeclaration(typeId, true);
    return declaration != nullptr ? declaration : "void";
}

// A parameter that is a function handle passed by reference (&, &in, &out, &inout).
bool IsHandleByReference(AS::asIScriptEngine* engine, int typeId, AS::asDWORD flags)
{
    if ((flags & AS::asTM_INOUTREF) == 0)
        return false;
    const AS::asITypeInfo* type = engine->GetTypeInfoById(typeId);
    return type != nullptr && (type->GetFlags() & AS::asOBJ_FUNCDEF) != 0;
}

// Calls `each` with every instruction of `function`'s code, until it answers true.
template <class Each>
bool AnyInstruction(AS::asIScriptFunction* function, Each each)
{
    AS::asUINT length = 0;
    AS::asDWORD* bytecode = function->GetByteCode(&length);
    for (AS::asUINT at = 0; bytecode != nullptr && at < length;)
    {
        const AS::asBYTE instruction = *reinterpret_cast<const AS::asBYTE*>(&bytecode[at]);
        if (each(instruction, &bytecode[at]))
            return true;
        at += static_cast<AS::asUINT>(std::max(1, AS::asBCTypeSize[AS::asBCInfo[instruction].type]));
    }
    return false;
}

// Whether `function` calls a function handle passed to it by reference. The library calls
// through the parameter's slot, which holds the reference and not the handle, and crashes the
// host. A call through any parameter slot (offset 0 and below; locals are above) of a
// function with such a parameter counts: a by-value handle parameter beside it is refused too.
bool CallsHandleByReference(AS::asIScriptEngine* engine, AS::asIScriptFunction* function)
{
    bool byReference = false;
    for (AS::asUINT index = 0; index < function->GetParamCount() && !byReference; ++index)
    {
        int typeId = 0;
        AS::asDWORD flags = 0;
        byReference = function->GetParam(index, &typeId, &flags) >= 0 && IsHandleByReference(engine, typeId, flags);
    }
    return byReference && AnyInstruction(function, [](AS::asBYTE instruction, AS::asDWORD* at) {
               return instruction == AS::asBC_CallPtr && asBC_SWORDARG0(at) <= 0;
           });
}

bool IsLambda(const AS::asIScriptFunction* function)
{
    const char* name = function->GetName();
    return function->GetFuncType() == AS::asFUNC_SCRIPT && name != nullptr && name[0] == '$';
}

// The first of `compiled` and the lambdas its code makes (and theirs) that calls a function
// handle passed by reference, or null. A compile of one function adds no other code, and only
// the code around a lambda names it: the look is as long as the new code.
AS::asIScriptFunction* FirstHandleByReferenceCallIn(AS::asIScriptEngine* engine, AS::asIScriptFunction* compiled)
{
    std::vector<AS::asIScriptFunction*> pending{compiled};
    while (!pending.empty())
    {
        AS::asIScriptFunction* function = pending.back();
        pending.pop_back();
        if (CallsHandleByReference(engine, function))
            return function;
        AnyInstruction(function, [&](AS::asBYTE instruction, AS::asDWORD* at) {
            // The instruction's argument is the address of the function.
            auto* made = instruction == AS::asBC_FuncPtr
                             ? reinterpret_cast<AS::asIScriptFunction*>(*reinterpret_cast<AS::asPWORD*>(at + 1))
                             : nullptr;
            if (made != nullptr && IsLambda(made))
                pending.push_back(made);
            return false;
        });
    }
    return nullptr;
}

int HighestId(AS::asIScriptFunction* function, int highest)
{
    return function != nullptr ? std::max(highest, function->GetId()) : highest;
}

// The highest function id `module` lists (its functions, methods, constructors, factories).
int HighestListedId(const AS::asIScriptModule* module)
{
    int highest = -1;
    for (AS::asUINT index = 0; index < module->GetFunctionCount(); ++index)
        highest = HighestId(module->GetFunctionByIndex(index), highest);
    for (AS::asUINT type = 0; type < module->GetObjectTypeCount(); ++type)
    {
        const AS::asITypeInfo* info = module->GetObjectTypeByIndex(type);
        for (AS::asUINT index = 0; index < info->GetMethodCount(); ++index)
            highest = HighestId(info->GetMethodByIndex(index, false), highest);
        for (AS::asUINT index = 0; index < info->GetBehaviourCount(); ++index)
            highest = HighestId(info->GetBehaviourByIndex(index, nullptr), highest);
        for (AS::asUINT index = 0; index < info->GetFactoryCount(); ++index)
            highest = HighestId(info->GetFactoryByIndex(index), highest);
    }
    return highest;
}

// The first script function of the engine that calls a function handle passed by reference,
// or null, after a build. Functions are looked up by id: lambdas, those of global initialisers
// among them, are listed nowhere else. Ids freed by discarded code leave gaps below and among
// the ones in use: the look goes on to `highestKnown` and then until a long run of free ids.
AS::asIScriptFunction* FirstHandleByReferenceCall(AS::asIScriptEngine* engine, int highestKnown)
{
    constexpr int FreeIdsAfterLast = 1 << 16;
    for (int id = 0, free = 0; id <= highestKnown || free < FreeIdsAfterLast; ++id)
    {
        AS::asIScriptFunction* function = engine->GetFunctionById(id);
        if (function == nullptr)
        {
            ++free;
            continue;
        }
        free = 0;
        if (function->GetFuncType() == AS::asFUNC_SCRIPT && CallsHandleByReference(engine, function))
            return function;
    }
    return nullptr;
}

// A helper's work for one engine, counted on the engine's clock until the scope ends (the
// helper works for other engines too).
struct SHelperWork
{
    explicit SHelperWork(CScriptWorkClock& clock) : clock(clock) { clock.BeginHelperWork(); }
    SHelperWork(const SHelperWork&) = delete;
    SHelperWork& operator=(const SHelperWork&) = delete;
    ~SHelperWork() { clock.EndHelperWork(); }
    CScriptWorkClock& clock;
};

} // namespace

bool CASEngine::RefuseHandleByReferenceCalls(const AS::asIScriptModule* built, AS::asIScriptFunction* compiled)
{
    AS::asIScriptFunction* function = compiled != nullptr ? FirstHandleByReferenceCallIn(engine, compiled)
                                                          : FirstHandleByReferenceCall(engine, HighestListedId(built));
    if (function == nullptr)
        return false;
    std::string name = function->GetName() != nullptr ? function->GetName() : "";
    if (name.empty() || name[0] == '$')
        name = "a lambda";
    else if (function->GetObjectName() != nullptr)
        name = std::string(function->GetObjectName()) + "::" + name;
    const char* section = function->GetScriptSectionName();
    const std::string text = "Calling a function handle passed by reference is not supported (" + name +
                             "); copy it to a local handle first";
    engine->WriteMessage(section != nullptr ? section : "", 0, 0, AS::asMSGTYPE_ERROR, text.c_str());
    return true;
}

void CASEngine::OnLargeStack(const std::function<void()>& work)
{
    // Nested compiles (from a script that a compile on the helper started) stay where they are.
    if (helperThread == std::this_thread::get_id())
    {
        work();
        return;
    }
    // The helper works for this thread, which waits meanwhile: in its turn.
    const CScriptCollectorGate::CLoan loan(collectorGate);
    const bool handed = largeStacks->Run([&] {
        helperThread = std::this_thread::get_id();
        const SHelperWork counted(workClock);
        const CScriptCollectorGate::CLoan::CUse use(loan);
        work();
    });
    helperThread = std::thread::id();
    if (!handed)
        work();
}

bool CASEngine::GuardedCompile(const CScriptCompileRequest& request, const std::function<void()>& compile)
{
    // Inside a run (exec, eval, compile) the text was capped instead: the engine is in use.
    if (runDepth > 0 || OnScriptThread())
    {
        // The child gets the whole budget (making it takes a few milliseconds of the run's
        // share); the run's own deadline stops the run after the compile.
        if (!CheckCompileInChild(request, timeBudget.count() > 0 ? timeBudget : NoTimeBudgetCompileLimit,
                                 memoryBudget->GetLimit() - memoryBudget->GetUsed()))
            return false;
        OnLargeStack(compile);
        if (request.kind == CScriptCompileRequest::EKind::Build)
            ModuleBuilt();
        return true;
    }
    const auto start = CoarseNow();
    const auto startWork = workClock.Read();
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    const auto idle = start - lastRunEnd;
    const auto used = idle >= recentUse ? std::chrono::steady_clock::duration{} : recentUse - idle;
    CScriptAllocator::SGuard guard;
    guard.mode = CScriptAllocator::EMode::Compile;
    // A compile gets the whole budget of the compiling thread's processor time: abandoning one
    // costs the skin all of its scripts. The deadline is the backstop of a starved compile.
    guard.deadline = timeBudget.count() > 0 ? start + CScriptWorkClock::Backstop(budget)
                                            : std::chrono::steady_clock::time_point::max();
    guard.processorLimit = timeBudget;
    guard.limit = memoryBudget->GetLimit() - memoryBudget->GetUsed();
    // What the compile charges is the work of the host's threads: the check's process is not
    // the script's doing alone (making it takes part of that time).
    const auto compileWork = [&] {
        return std::max(std::chrono::steady_clock::duration{},
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(workClock.Read() - startWork));
    };
    if (!CheckCompileInChild(request, timeBudget.count() > 0 ? timeBudget : NoTimeBudgetCompileLimit, guard.limit))
    {
        lastRunEnd = CoarseNow();
        recentUse = std::min(used + compileWork(), budget);
        return false;
    }
    if (timeBudget.count() > 0)
        guard.deadline = CoarseNow() + CScriptWorkClock::Backstop(budget);
    const auto runTimeBefore = runTime;
    const std::ptrdiff_t keptBefore = memoryKept;
    const std::size_t allocatedBefore = AllocatedBytes();
    bool abandoned = false;
    // The compiler changes what script code reads (the engine's lists of functions and types):
    // not while other threads run theirs.
    const CScriptCollectorGate::CHold hold(collectorGate);
    OnLargeStack([&] {
        CScriptAllocationScope watched(guard);
        try
        {
            compile();
        }
        catch (const std::bad_alloc&)
        {
            abandoned = true;
        }
    });
    // The compile's own work (runs inside it, global initialisers, paid for themselves).
    recentUse = std::min(used + std::max(std::chrono::steady_clock::duration{},
                                         compileWork() - (runTime - runTimeBefore)),
                         budget);
    lastRunEnd = CoarseNow();
    if (abandoned)
    {
        const std::string text =
            std::string(CompileTooLargeText) + ": compiling the skin's scripts " +
            (guard.overTime ? "took longer than " + std::to_string(timeBudget.count()) + " ms"
                            : "needs more than the " + std::to_string(memoryBudget->GetLimit() >> 20) +
                                  " MiB of the skin's memory budget") +
            "; the scripts are not run";
        LogText(Core::IMessageLog::MessageError, text);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
        Abandon();
        return false;
    }
    if (request.kind == CScriptCompileRequest::EKind::Build)
        ModuleBuilt();
    // What the compiled code keeps charges the budget like what runs keep.
    const std::ptrdiff_t grown = static_cast<std::ptrdiff_t>(AllocatedBytes()) -
                                 static_cast<std::ptrdiff_t>(allocatedBefore) - (memoryKept - keptBefore);
    memoryKept = std::max<std::ptrdiff_t>(0, memoryKept + grown);
    if (memoryAccount != nullptr && !memoryAccount->ChargeTo(memoryCharge, memoryKept))
    {
        const std::string text = std::string(MemoryExceededText) + ": the compiled scripts take more than the " +
                                 std::to_string(memoryBudget->GetLimit() >> 20) + " MiB of the skin's memory budget";
        LogText(Core::IMessageLog::MessageError, text);
        return false;
    }
    return true;
}

namespace
{
// The one compile server of the process, shared by every engine whose key it fits; one check
// at a time.
struct SCompileServer
{
    std::mutex lock;
    CScriptCompileCheck check;
    uint64_t key = 0;          // what the engine copied into the server compiles against
    uint64_t moduleSerial = 0; // the built module the server holds as the host does (0: none)
    uint64_t ticket = 0;       // checks made, to tell which one the server answered last
    // What the latest built modules were built from, by their serial: a function compiled
    // into one of them passes again only with the same module (older ones are checked).
    std::deque<std::pair<uint64_t, uint64_t>> builtFrom;
};

SCompileServer& CompileServer()
{
    static SCompileServer server;
    return server;
}

std::atomic<uint64_t> lastModuleSerial{0};

// The names CASEngine compiles into: the server drops them before each text but the target.
const std::vector<std::string>& OwnModules()
{
    static const std::vector<std::string> names{std::string(), std::string(LocalScriptName)};
    return names;
}
} // namespace

void CASEngine::ModuleBuilt()
{
    for (const CScriptCompileRequest::SSection& section : pendingBuild.sections)
        builtSections.insert(section.name);
    for (const CScriptCompileRequest::SInclude& include : pendingBuild.includes)
        if (include.added)
            builtSections.insert(include.resolved);
    const uint64_t content = std::hash<std::string>()(pendingBuild.Encode());
    pendingBuild.Clear();
    moduleSerial = ++lastModuleSerial;
    SCompileServer& server = CompileServer();
    const std::lock_guard<std::mutex> hold(server.lock);
    if (server.builtFrom.size() >= CScriptCompileCheck::MaxPassedTexts)
        server.builtFrom.pop_front();
    server.builtFrom.emplace_back(moduleSerial, content);
    // The server built the same text last: its module is this one.
    if (buildCheckTicket != 0 && buildCheckTicket == server.ticket && server.check.Server() != 0)
        server.moduleSerial = moduleSerial;
    buildCheckTicket = 0;
}

bool CASEngine::CheckCompileInChild(const CScriptCompileRequest& request, std::chrono::milliseconds time,
                                    int64_t memoryBytes)
{
    if (compileRefused)
    {
        if (AS::asGetActiveContext() != nullptr)
            SetScriptException(CompileRefusedText);
        return false;
    }
    // Making a server and compiling there take longer on a busy machine than a short budget.
    time = std::max(time, MinimumCompileCheckTime);
    CScriptCompileCheck::SResult result;
    SCompileServer& server = CompileServer();
    {
        const std::lock_guard<std::mutex> hold(server.lock);
        const uint64_t key = interfaceKey.Of(engine, OwnModules());
        const bool builtModule = request.kind == CScriptCompileRequest::EKind::Function && !request.freshModule;
        const std::string text = request.Encode();
        // A function compiled into the built module depends on what that module holds too.
        const auto built = std::find_if(server.builtFrom.begin(), server.builtFrom.end(),
                                        [this](const auto& entry) { return entry.first == moduleSerial; });
        const bool knownModule = !builtModule || built != server.builtFrom.end();
        const uint64_t passKey = builtModule && knownModule ? key ^ (built->second * 0x9e3779b97f4a7c15ull + 1) : key;
        if (knownModule && server.check.PassedBefore(passKey, text, time, memoryBytes))
        {
            // The server did not build this module: it must not be taken for the server's.
            if (request.kind == CScriptCompileRequest::EKind::Build)
                buildCheckTicket = 0;
            return true;
        }
        // A server made from another interface, or holding another module than the one a
        // function compiles into, does not say what this engine does: a fresh copy does.
        if (server.check.Server() != 0 &&
            (server.key != key || (builtModule && server.moduleSerial != moduleSerial)))
            server.check.Stop();
        if (server.check.Server() == 0)
        {
            server.key = key;
            server.moduleSerial = moduleSerial;
        }
        AS::asIScriptEngine* copied = engine;
        // Only a new server is made on the large stack (the thread it has alone); a running one
        // is asked from here, without handing each text to that thread and back.
        result = server.check.Check(
            [copied](const std::string& encoded) {
                CScriptCompileRequest repeated;
                if (repeated.Decode(encoded))
                    repeated.Compile(copied, OwnModules());
            },
            text, time, memoryBytes, [this](const std::function<void()>& start) {
                OnLargeStack([&] {
                    // The library's data of this thread is made now, under its global lock:
                    // in the server, script threads may hold that lock for good.
                    AS::asGetActiveContext();
                    start();
                });
            });
        ++server.ticket;
        // A server made anew for this text copied the module as it is now.
        if (server.check.TextsChecked() == 1)
            server.moduleSerial = moduleSerial;
        if (request.kind == CScriptCompileRequest::EKind::Build)
        {
            server.moduleSerial = 0;
            buildCheckTicket = server.ticket;
        }
        else if (request.freshModule)
            server.moduleSerial = 0;
        if (result.outcome == CScriptCompileCheck::EOutcome::Passed && knownModule)
            server.check.NotePassed(passKey, text, time, memoryBytes);
    }
    if (result.outcome == CScriptCompileCheck::EOutcome::Passed)
        return true;
    buildCheckTicket = 0;
    // The text that failed there would fail here: nothing more is compiled on this engine,
    // but a running script's text only fails its call unless the library failed on it.
    if (runDepth == 0 || result.outcome == CScriptCompileCheck::EOutcome::Failed)
        compileRefused = true;
    const bool tooLarge = result.outcome == CScriptCompileCheck::EOutcome::OverTime ||
                          result.outcome == CScriptCompileCheck::EOutcome::OverMemory;
    const std::string text = std::string(tooLarge ? CompileTooLargeText : CompileRefusedText) +
                             ": compiling the skin's scripts " +
                             CScriptCompileCheck::Describe(result, time, memoryBytes) + "; the scripts are not run";
    LogText(Core::IMessageLog::MessageError, text);
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
    if (AS::asGetActiveContext() != nullptr)
        SetScriptException(text.c_str());
    return false;
}

void CASEngine::Abandon()
{
    // The library's state after an abandoned compile is not to be trusted: the engine, its
    // context and module are left as they are (their memory stays taken) and never called.
    if (memoryAccount != nullptr)
    {
        memoryAccount->ChargeTo(memoryCharge, 0);
        memoryAccount->SetBudget(nullptr);
        memoryAccount = nullptr;
    }
    memoryCharge = {};
    KeepForever(engine, context);
    context = nullptr;
    engine = nullptr;
    module = nullptr;
    builder.reset();
    referenceCounts.Clear(false);
    moduleCounted = false;
    openGLRegistered = graphicsRegistered = guiRegistered = false;
    runDepth = 0;
    memoryKept = 0;
}

AS::asIScriptFunction* CASEngine::CompileLocalFunction(const char* code, int returnTypeId, const char* sectionName,
                                                       int lineOffset)
{
    AS::asITypeInfo* returnType = nullptr;
    if ((returnTypeId & AS::asTYPEID_MASK_OBJECT) != 0)
    {
        returnType = engine->GetTypeInfoById(returnTypeId);
        if (returnType != nullptr)
            returnType->AddRef();
    }
    std::string text = TypeDeclaration(engine, returnTypeId);
    text.append(" ").append(CompiledOnTheFlyName).append("() {\n").append(code != nullptr ? code : "").append("\n;}");
    AS::asIScriptModule* target = module;
    if (target == nullptr)
        target = engine->GetModule(LocalScriptName, AS::asGM_ALWAYS_CREATE);
    if (returnType != nullptr)
        returnType->Release();
    if (sectionName == nullptr || sectionName[0] == 0)
        sectionName = LocalScriptName;
    if (!CheckScriptText(engine, sectionName, text.data(), text.size(), false))
        return nullptr;
    AS::asIScriptFunction* function = nullptr;
    if (target == nullptr)
        return nullptr;
    if ((runDepth > 0 || OnScriptThread()) && text.size() > MaxRunCompileBytes)
    {
        const std::string refused = std::string(CompileTooLargeText) + ": a running script compiles at most " +
                                    std::to_string(MaxRunCompileBytes) + " bytes at once";
        if (AS::asGetActiveContext() != nullptr)
            SetScriptException(refused.c_str());
        else
            LogText(Core::IMessageLog::MessageError, refused);
        return nullptr;
    }
    CScriptCompileRequest request;
    request.kind = CScriptCompileRequest::EKind::Function;
    request.module = target->GetName() != nullptr ? target->GetName() : "";
    // A module that was never built compiles as a new one does.
    request.freshModule = module == nullptr || moduleSerial == 0;
    request.sections.push_back({sectionName, text, lineOffset - 1});
    int result = -1;
    if (!GuardedCompile(request, [&] {
            result = target->CompileFunction(sectionName, text.c_str(), lineOffset - 1, 0, &function);
        }))
        return nullptr;
    if (result < 0)
        return nullptr;
    if (RefuseHandleByReferenceCalls(nullptr, function))
    {
        function->Release();
        return nullptr;
    }
    referenceCounts.AddFunction(function);
    return function;
}

int CASEngine::IncludeCallback(const char* include, const char* from, AS::CScriptBuilder* builder, void* self)
{
    auto* owner = static_cast<CASEngine*>(self);
    // What the callback answers, in the order of the calls (an include's own includes come
    // inside it), for the compile server to answer alike.
    const std::size_t record = owner->pendingBuild.includes.size();
    owner->pendingBuild.includes.push_back({include != nullptr ? include : "", from != nullptr ? from : "", false, {}, {}});
    std::string path = include != nullptr ? include : "";
    // Relative includes start at the including file's folder.
    if (!path.empty() && path[0] != '/' && from != nullptr && from[0] == '/')
        path = std::filesystem::path(from).parent_path().string() + "/" + path;
    std::string resolved;
    if (!owner->ResolveAllowedPath(path, resolved))
    {
        const std::string text = std::string("Cannot include '") + (include != nullptr ? include : "") +
                                 "': outside the allowed folders";
        owner->engine->WriteMessage(from != nullptr ? from : "", 0, 0, AS::asMSGTYPE_ERROR, text.c_str());
        return -1;
    }
    std::string text;
    const CoreUtilities::EFileReadResult read =
        CoreUtilities::ReadRegularFile(resolved.c_str(), CoreUtilities::MaxSkinTextFileBytes, text);
    if (read != CoreUtilities::EFileReadResult::Ok)
    {
        const std::string message = std::string("Cannot include '") + (include != nullptr ? include : "") +
                                    "': " + CoreUtilities::DescribeFileReadResult(read);
        owner->engine->WriteMessage(from != nullptr ? from : "", 0, 0, AS::asMSGTYPE_ERROR, message.c_str());
        return -1;
    }
    if (!CheckScriptText(owner->engine, resolved.c_str(), text.data(), text.size(), true))
        return -1;
    CScriptCompileRequest::SInclude& added = owner->pendingBuild.includes[record];
    added.added = true;
    added.resolved = resolved;
    // The builder skips a file an earlier build had: so does the server.
    added.skipped = owner->builtSections.count(resolved) != 0;
    if (!added.skipped)
        added.text = text;
    return builder->AddSectionFromMemory(resolved.c_str(), text.c_str(), static_cast<unsigned>(text.size()), 0);
}

} // namespace Velmo::AngelScriptEngine
