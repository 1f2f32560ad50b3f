#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>
#include <angelscript/datetime.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scripthandle.h>
#include <angelscript/scriptmath.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Velmo/AppEngine/Scripting/ASEngineShared.h"
#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/AppEngine/Scripting/ScriptCountedArray.h"
#include "Velmo/AppEngine/Scripting/ScriptCountedDictionary.h"
#include "Velmo/AppEngine/Scripting/ScriptErrorLog.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptFileAddOns.h"
#include "Velmo/AppEngine/Scripting/ScriptTeardown.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/Core/RefCountItem.h"

namespace Velmo::AngelScriptEngine
{

void EngineShared::KeepForever(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* context)
{
    static std::mutex abandonedLock;
    static auto* abandoned = new std::vector<void*>();
    {
        std::lock_guard<std::mutex> guard(abandonedLock);
        abandoned->push_back(engine);
        abandoned->push_back(context);
    }
    CScriptAllocator::KeepLiveBlocks();
}

namespace
{
namespace AS = AngelScript;
using EngineShared::Bytecode;
using EngineShared::CoarseNow;
using EngineShared::ContainsNul;

// Engine user data slot that leads from an AngelScript engine back to its CASEngine.
constexpr AS::asPWORD EngineUserDataKey = 0x56454c4d; // "VELM"
// Engine user data slot set (to a non-null marker) when the CASEngine lets the engine go.
constexpr AS::asPWORD StoppedUserDataKey = 0x53544f50; // "STOP"
// Bytes of one context's script stack.
constexpr unsigned MaxStackBytes = 4u * 1024 * 1024;
// How long a full collection the product asks for waits for script threads to reach a safe
// point, and how long the close's collection does (the threads were told to end before).
constexpr std::chrono::milliseconds FullCollectionWait{1000};
constexpr std::chrono::milliseconds CloseCollectionWait{20};

thread_local void* scriptThreadRun = nullptr;

void TranslateAppException(AS::asIScriptContext* context, void*)
{
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        context->SetException(CASEngine::MemoryExceededText);
    }
    catch (const std::exception& error)
    {
        context->SetException(error.what());
    }
    catch (...)
    {
        context->SetException("Caught an exception from the application");
    }
}

} // namespace

// --- Current log around one call ---------------------------------------------------------

class CASEngine::CLogScope
{
public:
    CLogScope(CASEngine& owner, Core::IMessageLog* log) : owner(owner), previous(owner.messageLog)
    {
        if (log != nullptr)
            owner.messageLog = log;
    }
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;
    ~CLogScope() { owner.messageLog = previous; }

private:
    CASEngine& owner;
    Core::IMessageLog* previous;
};

// --- Compiled scripts --------------------------------------------------------------------

class CASEngine::CASScript final : public IASScript
{
public:
    CASScript(AS::asIScriptFunction* function, CASEngine& owner) : function(function), owner(owner) {}
    CASScript(const CASScript&) = delete;
    CASScript& operator=(const CASScript&) = delete;
    ~CASScript() override
    {
        if (function == nullptr)
            return;
        const CScriptCollectorGate::CHold hold(owner.collectorGate);
        owner.ReleaseOrKeep(function);
        owner.ReleaseUnheldCode();
    }

    bool Execute(Core::IMessageLog* log) override
    {
        CLogScope scope(owner, log);
        if (function == nullptr || owner.context == nullptr)
            return false;
        return owner.ExecuteFunction(function, nullptr, 0, false) == AS::asEXECUTION_FINISHED;
    }

    bool ExecuteWithResult(void* result, int typeId, Core::IMessageLog* log) override
    {
        CLogScope scope(owner, log);
        if (function == nullptr || owner.context == nullptr)
            return false;
        return owner.ExecuteFunction(function, result, typeId, true) == AS::asEXECUTION_FINISHED;
    }

private:
    AS::asIScriptFunction* function;
    CASEngine& owner;
};

// --- Engine ------------------------------------------------------------------------------

CASEngine::CASEngine() = default;

CASEngine::~CASEngine()
{
    Destroy();
}

void CASEngine::GarbageCollectFull()
{
    if (engine != nullptr && collectorGate != nullptr)
    {
        collectorGate->Collect(engine, FullCollectionWait, [] { return false; });
        // The cycles collected may have held lambdas of kept code.
        const CScriptCollectorGate::CHold hold(collectorGate);
        ReleaseUnheldCode();
    }
}

void CASEngine::SetMessageLog(Core::IMessageLog* log)
{
    messageLog = log;
}

bool CASEngine::Create(Core::IMessageLog* log, bool gcEnabled, bool /*jitEnabled*/)
{
    CLogScope scope(*this, log);
    Destroy();
    static std::once_flag prepared;
    // The library's thread manager lives to the process's end: an engine abandoned at a close
    // past its budget may still be inside the library on another thread then, and releasing
    // the manager from an exit handler unlocks a lock that thread holds.
    std::call_once(prepared, [] { AS::asPrepareMultithread(); });
    CScriptAllocator::Install();
    engine = AS::asCreateScriptEngine();
    if (engine == nullptr)
        return false;
    ownerThread = std::this_thread::get_id();
    workClock.SetOwnerThread();
    engine->SetUserData(this, EngineUserDataKey);
    PublishBudgets();
    // The roots set so far carry over to the new engine.
    CScriptFileRoots* fileRoots = CScriptFileRoots::Of(engine);
    fileRoots->SetRoots(allowedRoots);
    fileRoots->SetProductFoldersAllowed(productFoldersAllowed);
    if (writesConfined)
        fileRoots->SetWriteFolder(writeFolder.c_str());
    if (engine->SetMessageCallback(AS::asFUNCTION(MessageCallback), this, AS::asCALL_CDECL) < 0)
        return false;
    // A registered function stopped by the memory budget (the allocator throws) ends its run
    // with the budget's text instead of the library's generic one.
    engine->SetTranslateAppExceptionCallback(AS::asFUNCTION(TranslateAppException), nullptr, AS::asCALL_CDECL);
    // Global initialisers and destructors run on contexts the library asks for: those get
    // the budget too.
    engine->SetContextCallbacks(RequestContext, ReturnContext, nullptr);
    // The product collects, at safe points of the threads that run scripts.
    CScriptCollectorGate::Install(engine, gcEnabled, TurnLimit);
    collectorGate = CScriptCollectorGate::Of(engine);
    engine->SetEngineProperty(AS::asEP_ALLOW_UNSAFE_REFERENCES, 1);
    engine->SetEngineProperty(AS::asEP_BUILD_WITHOUT_LINE_CUES, 1);
    engine->SetEngineProperty(AS::asEP_OPTIMIZE_BYTECODE, 1);
    engine->SetEngineProperty(AS::asEP_USE_CHARACTER_LITERALS, 1);
    // A build leaves the globals to BuildModule, which looks at the code first.
    engine->SetEngineProperty(AS::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
    const int accessorMode = engine->SetEngineProperty(AS::asEP_PROPERTY_ACCESSOR_MODE, 2);
    // Deep recursion ends in "Stack overflow" instead of taking the host's memory.
    engine->SetEngineProperty(AS::asEP_MAX_CALL_STACK_SIZE, MaxCallStackFrames);
    engine->SetEngineProperty(AS::asEP_MAX_STACK_SIZE, MaxStackBytes);
    if (accessorMode < 0)
        return false;

    RegisterStringAPI(engine);
    RegisterCountedScriptArray(engine, MaxObjectsOfAClass, StopForTooManyReferences);
    RegisterStringArrayAPI(engine);
    AS::RegisterScriptMath(engine);
    AS::RegisterScriptDateTime(engine);
    RegisterConfinedFiles();
    AS::RegisterScriptHandle(engine);
    AS::RegisterScriptAny(engine);
    RegisterCountedScriptDictionary(engine, MaxObjectsOfAClass, StopForTooManyReferences);
    RegisterExceptionAPI(engine);
    RegisterXmlAPI(engine);
    RegisterUtf8API(engine);
    RegisterStopWatchAPI(engine);
    RegisterThreadAPI(engine);

    anyHandleTypeId = engine->GetTypeIdByDecl("any@");
    stringTypeId = engine->GetTypeIdByDecl("string");
    if (!RegisterFunctions())
        return false;

    context = engine->CreateContext();
    if (context == nullptr)
        return false;
    context->SetExceptionCallback(AS::asFUNCTION(ExceptionCallback), this, AS::asCALL_CDECL);
    context->SetLineCallback(AS::asFUNCTION(LineCallback), nullptr, AS::asCALL_CDECL);
    builder = std::make_unique<AS::CScriptBuilder>();
    builder->SetIncludeCallback(IncludeCallback, this);
    builtSections.clear();
    return true;
}

bool CASEngine::RegisterConfinedFiles()
{
    return RegisterConfinedFileAddOns(engine);
}

bool CASEngine::RegisterFunctions()
{
    engine->RegisterGlobalFunction("void print(const string &in)", AS::asMETHOD(CASEngine, Print),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("double rand(double min=0,double max=1)", AS::asMETHOD(CASEngine, Rand),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("int system(const string &in)", AS::asMETHOD(CASEngine, System),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("int system(const string &in,string& out)",
                                   AS::asMETHOD(CASEngine, SystemWithOutput), AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterObjectType("bytecode", 0, AS::asOBJ_REF);
    engine->RegisterObjectBehaviour("bytecode", AS::asBEHAVE_ADDREF, "void f()",
                                    AS::asMETHODPR(Bytecode, AddRef, (), void), AS::asCALL_THISCALL);
    engine->RegisterObjectBehaviour("bytecode", AS::asBEHAVE_RELEASE, "void f()",
                                    AS::asMETHODPR(Bytecode, Release, (), void), AS::asCALL_THISCALL);
    engine->RegisterGlobalFunction("bool exec(const string &in)", AS::asMETHOD(CASEngine, Exec),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("bool exec(const bytecode &in)", AS::asMETHOD(CASEngine, ExecBytecode),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("bytecode@ compile(const string &in)", AS::asMETHOD(CASEngine, Compile),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("any@ eval(const string &in)", AS::asMETHOD(CASEngine, Eval),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    engine->RegisterGlobalFunction("any@ eval(const bytecode &in)", AS::asMETHOD(CASEngine, EvalBytecode),
                                   AS::asCALL_THISCALL_ASGLOBAL, this);
    return engine->RegisterGlobalFunction("bytecode@ compileEval(const string &in)",
                                          AS::asMETHOD(CASEngine, CompileEval), AS::asCALL_THISCALL_ASGLOBAL,
                                          this) >= 0;
}

void CASEngine::Destroy()
{
    if (context != nullptr)
    {
        context->Release();
        context = nullptr;
    }
    if (engine != nullptr)
    {
        // From here no script thread starts on this engine, and those running end: each
        // releases what it held before the collection below and the skin's teardown.
        engine->SetUserData(reinterpret_cast<void*>(1), StoppedUserDataKey);
        EndScriptThreads(engine, timeBudget.count() > 0 ? timeBudget : DefaultTimeBudget);
        // Destructors of the garbage scripts leave (reference cycles included) run now, within
        // the budget, while this object still answers for the engine: in steps of the library's
        // collector. What the budget leaves goes below without running scripts; all of it is
        // abandoned with the engine when a script thread that did not end keeps the turn in a
        // long call.
        bool turn = true;
        if (OnOwnerThread())
        {
            BeginRun();
            turn = collectorGate->Collect(engine, CloseCollectionWait, [this] { return RunOverTime(CoarseNow()); });
            // A script thread inside a long call kept the turn: the teardown's line tells.
            if (runWithoutTurn)
                overBudget = false;
            EndRun(nullptr);
        }
        {
            const CScriptCollectorGate::CHold hold(collectorGate);
            referenceCounts.Clear(true);
            // A stopped entry may be code compiled on the fly, kept for its lambdas like any.
            for (AS::asIScriptFunction* entry : stoppedEntries)
            {
                entry->AddRef();
                ReleaseOrKeep(entry);
            }
            ReleaseStoppedEntries();
            ReleaseUnheldCode();
        }
        moduleCounted = false;
        // The budget may go with the skin: script threads still running charge nothing now.
        if (memoryAccount != nullptr)
        {
            memoryAccount->ChargeTo(memoryCharge, 0);
            memoryAccount->SetBudget(nullptr);
            memoryAccount = nullptr;
        }
        memoryCharge = {};
        // Script threads still running hold the library's engine; they must not find this
        // object through it any more (what they leave is destroyed without running scripts).
        engine->SetUserData(nullptr, EngineUserDataKey);
        engine->SetUserData(reinterpret_cast<void*>(1), StoppedUserDataKey);
        engine->ClearMessageCallback();
        // Kept code refers to the module's globals, which the library's discard of the module
        // wants no one else to hold (it asserts so, also at its own end after script threads
        // that keep the engine): they go first, now that no script code runs on this thread
        // (what they hold goes without its destructors, as at the modules' discard), and the
        // code whose lambdas only they held goes with them.
        if (ReleaseGlobalsForKeptCode())
        {
            const CScriptCollectorGate::CHold hold(collectorGate);
            ReleaseUnheldCode();
        }
        // Releasing the engine collects the rest in one full cycle of the library, whose search
        // for cycles takes time that grows with the square of a chain's length: first every
        // object lets go of the others, so that the cycle destroys them all in one pass (with
        // the turn, no script thread left). Script threads that did not end keep the library's
        // engine (and what it holds) alive; one that keeps the turn, past the next close.
        if (turn)
            LetGoOfKeptCode(ReleaseEngine(engine));
        else
        {
            AS::asUINT left = 0;
            engine->GetGCStatistics(&left);
            LetGoOfKeptCode(false);
            const std::string text = std::string(TeardownStoppedText) + ": " + std::to_string(left) +
                                     " script objects are left while a script thread keeps the turn in a long"
                                     " call; they stay in memory until it ends";
            LogText(Core::IMessageLog::MessageError, text);
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
            LeaveToScriptThreads(engine);
        }
        engine = nullptr;
        collectorGate = nullptr;
    }
    builder.reset();
    module = nullptr;
    openGLRegistered = graphicsRegistered = guiRegistered = false;
    CScriptAllocator::Pop(runGuard);
    runDepth = 0;
    overBudget = false;
    overMemory = false;
    compileRefused = false;
    recentUse = {};
    memoryKept = 0;
    // Engines that script threads kept from their close go once the threads ended.
    ReleaseEnginesLeftToScriptThreads();
    AS::asThreadCleanup();
}

bool CASEngine::EnsureModule()
{
    if (module != nullptr)
        return true;
    if (engine == nullptr || builder == nullptr)
        return false;
    if (builder->StartNewModule(engine, nullptr) < 0)
        return false;
    module = builder->GetModule();
    pendingBuild.Clear();
    builtSections.clear();
    moduleSerial = 0;
    return module != nullptr;
}

void CASEngine::DiscardModule()
{
    StopScriptThreads();
    // The last run's function (which refers to the module's globals) goes before the module.
    if (context != nullptr && context->GetState() != AS::asEXECUTION_ACTIVE)
        context->Unprepare();
    if (ReleaseGlobalsForKeptCode())
        GarbageCollectFull();
    // What the module held may be what a script thread's collection destroys.
    const CScriptCollectorGate::CHold hold(collectorGate);
    referenceCounts.Clear(engine != nullptr);
    moduleCounted = false;
    if (module != nullptr)
        module->Discard();
    module = nullptr;
    pendingBuild.Clear();
    moduleSerial = 0;
    if (engine == nullptr)
        return;
    // The module's globals held lambdas of kept code.
    ReleaseUnheldCode();
    // A fresh builder: the sections of a failed build go with it.
    builtSections.clear();
    builder = std::make_unique<AS::CScriptBuilder>();
    builder->SetIncludeCallback(IncludeCallback, this);
}

void CASEngine::StopScriptThreads()
{
    if (engine == nullptr || EndScriptThreads(engine, std::chrono::milliseconds(0)))
        return;
    // As at the close: loops and waits of the threads end, and no thread starts meanwhile.
    engine->SetUserData(reinterpret_cast<void*>(1), StoppedUserDataKey);
    const std::chrono::milliseconds limit = timeBudget.count() > 0 ? timeBudget : DefaultTimeBudget;
    const bool ended = EndScriptThreads(engine, limit);
    engine->SetUserData(nullptr, StoppedUserDataKey);
    if (!ended)
    {
        const std::string text = "Script threads still run " + std::to_string(limit.count()) +
                                 " ms after their module was discarded";
        LogText(Core::IMessageLog::MessageError, text);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
    }
}

// --- Code compiled on the fly ------------------------------------------------------------

namespace
{
// The lambdas that `code` declares, and theirs, found by the instructions that make handles
// of them: the library lists code compiled on the fly in no module, so the code is the only
// owner of its lambdas.
std::vector<AS::asIScriptFunction*> LambdasOf(AS::asIScriptFunction* code)
{
    std::vector<AS::asIScriptFunction*> found;
    std::vector<AS::asIScriptFunction*> pending{code};
    while (!pending.empty())
    {
        AS::asIScriptFunction* function = pending.back();
        pending.pop_back();
        AS::asUINT length = 0;
        AS::asDWORD* bytecode = function->GetByteCode(&length);
        for (AS::asUINT at = 0; bytecode != nullptr && at < length;)
        {
            const AS::asBYTE instruction = *reinterpret_cast<const AS::asBYTE*>(&bytecode[at]);
            if (instruction == AS::asBC_FuncPtr && at + 1 + AS_PTR_SIZE <= length)
            {
                AS::asPWORD address = 0;
                std::memcpy(&address, &bytecode[at + 1], sizeof address);
                auto* target = reinterpret_cast<AS::asIScriptFunction*>(address);
                // Lambdas are the unnamed functions ("$" and a number).
                if (target != nullptr && target->GetFuncType() == AS::asFUNC_SCRIPT &&
                    target->GetName()[0] == '$' && std::find(found.begin(), found.end(), target) == found.end())
                {
                    found.push_back(target);
                    pending.push_back(target);
                }
            }
            at += static_cast<AS::asUINT>(std::max(1, AS::asBCTypeSize[AS::asBCInfo[instruction].type]));
        }
    }
    return found;
}

// Whether anything but its code holds `lambda`; the code keeps it alive meanwhile.
bool IsHeld(AS::asIScriptFunction* lambda)
{
    const int count = lambda->AddRef();
    lambda->Release();
    return count > 1;
}

// Code kept for its lambdas at the close of an engine that did not go: never let go of.
void KeepCodeForever(std::vector<AS::asIScriptFunction*> code)
{
    static std::mutex keptLock;
    static auto* kept = new std::vector<AS::asIScriptFunction*>();
    std::lock_guard<std::mutex> guard(keptLock);
    kept->insert(kept->end(), code.begin(), code.end());
}
} // namespace

void CASEngine::ReleaseCode(AS::asIScriptEngine* scriptEngine, AS::asIScriptFunction* function)
{
    if (function == nullptr)
        return;
    CASEngine* owner = FromEngine(scriptEngine);
    if (owner == nullptr)
    {
        // The owner let the engine go: the engine's own end takes the lambdas with it.
        function->Release();
        return;
    }
    owner->ReleaseOrKeep(function);
}

void CASEngine::ReleaseOrKeep(AS::asIScriptFunction* code)
{
    std::vector<AS::asIScriptFunction*> lambdas = LambdasOf(code);
    // Off the owner's thread (a collection on a script thread) another script thread may be
    // inside a lambda nothing holds any more: such code waits for the owner's look.
    if (!lambdas.empty() && (!OnOwnerThread() || std::any_of(lambdas.begin(), lambdas.end(), IsHeld)))
    {
        std::lock_guard<std::mutex> guard(keptCodeLock);
        keptCode.push_back({code, std::move(lambdas)});
        return;
    }
    code->Release();
}

bool CASEngine::ReleaseGlobalsForKeptCode()
{
    {
        std::lock_guard<std::mutex> guard(keptCodeLock);
        if (keptCode.empty())
            return false;
    }
    if (engine == nullptr || module == nullptr)
        return false;
    const CScriptCollectorGate::CHold hold(collectorGate);
    for (AS::asUINT index = module->GetGlobalVarCount(); index-- > 0;)
        module->RemoveGlobalVar(index);
    return true;
}

void CASEngine::ReleaseUnheldCode()
{
    {
        std::lock_guard<std::mutex> guard(keptCodeLock);
        if (keptCode.empty())
            return;
    }
    if (engine == nullptr || runDepth > 0 || !OnOwnerThread() ||
        !EndScriptThreads(engine, std::chrono::milliseconds(0)))
        return;
    std::vector<AS::asIScriptFunction*> released;
    {
        std::lock_guard<std::mutex> guard(keptCodeLock);
        const auto unheld = std::stable_partition(keptCode.begin(), keptCode.end(), [](const SKeptCode& kept) {
            return std::any_of(kept.lambdas.begin(), kept.lambdas.end(), IsHeld);
        });
        for (auto entry = unheld; entry != keptCode.end(); ++entry)
            released.push_back(entry->code);
        keptCode.erase(unheld, keptCode.end());
    }
    // Each lambda goes with its code's last reference, as the library wants it.
    for (AS::asIScriptFunction* code : released)
        code->Release();
}

void CASEngine::LetGoOfKeptCode(bool released)
{
    std::vector<AS::asIScriptFunction*> code;
    {
        std::lock_guard<std::mutex> guard(keptCodeLock);
        for (const SKeptCode& kept : keptCode)
            code.push_back(kept.code);
        keptCode.clear();
    }
    if (!released)
    {
        KeepCodeForever(std::move(code));
        return;
    }
    // The engine's end destroyed what the functions held and cut them loose from it: each
    // goes now without touching the engine.
    for (AS::asIScriptFunction* function : code)
        function->Release();
}

namespace
{
// The script file whole (a capped regular file) when it nests within bounds; otherwise false
// with an error message of the engine.
bool ReadScriptFile(AS::asIScriptEngine* engine, const std::string& path, std::string& text)
{
    const CoreUtilities::EFileReadResult read =
        CoreUtilities::ReadRegularFile(path.c_str(), CoreUtilities::MaxSkinTextFileBytes, text);
    if (read != CoreUtilities::EFileReadResult::Ok)
    {
        const std::string message =
            "Cannot read script file '" + path + "': " + CoreUtilities::DescribeFileReadResult(read);
        engine->WriteMessage(path.c_str(), 0, 0, AS::asMSGTYPE_ERROR, message.c_str());
        return false;
    }
    return CheckScriptText(engine, path.c_str(), text.data(), text.size(), true);
}
} // namespace

bool CASEngine::AddScriptFile(const char* path, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    if (!EnsureModule() || path == nullptr)
        return false;
    // The builder names a file's section by its absolute path (relative includes start there).
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    std::string text;
    if (error || !ReadScriptFile(engine, absolute, text))
        return false;
    int result = -1;
    if (builtSections.count(absolute) == 0)
        pendingBuild.sections.push_back({absolute, text, 0});
    // The builder adds to the engine's lists that script code reads.
    const CScriptCollectorGate::CHold hold(collectorGate);
    OnLargeStack([&] {
        result = builder->AddSectionFromMemory(absolute.c_str(), text.c_str(), static_cast<unsigned>(text.size()), 0);
    });
    return result >= 0;
}

bool CASEngine::AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log, int lineOffset)
{
    CLogScope scope(*this, log);
    if (!EnsureModule() || code == nullptr || !CheckScriptText(engine, sectionName, code, std::strlen(code), true))
        return false;
    int result = -1;
    if (builtSections.count(sectionName != nullptr ? sectionName : "") == 0)
        pendingBuild.sections.push_back({sectionName != nullptr ? sectionName : "", code, lineOffset});
    const CScriptCollectorGate::CHold hold(collectorGate);
    OnLargeStack([&] {
        result = builder->AddSectionFromMemory(sectionName != nullptr ? sectionName : "", code, 0, lineOffset);
    });
    return result >= 0;
}

bool CASEngine::BuildModule(Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    if (!EnsureModule())
        return false;
    int result = -1;
    pendingBuild.kind = CScriptCompileRequest::EKind::Build;
    pendingBuild.module = module->GetName() != nullptr ? module->GetName() : "";
    // The global initialisers run after the look for code the library would crash on.
    bool refused = false;
    if (!GuardedCompile(pendingBuild, [&] {
            result = builder->BuildModule();
            refused = result >= 0 && RefuseHandleByReferenceCalls(module);
            if (result >= 0)
                result = refused ? -1 : module->ResetGlobalVars(nullptr);
        }) || result < 0)
    {
        // Nothing of a refused module runs, nor is read: its globals were never initialised.
        if (refused)
            DiscardModule();
        return false;
    }
    referenceCounts.AddModule(module);
    moduleCounted = true;
    return true;
}


IASScript* CASEngine::CompileScript(const char* code, Core::IMessageLog* log, const char* sectionName, int lineOffset)
{
    CLogScope scope(*this, log);
    if (!EnsureModule() || context == nullptr)
        return nullptr;
    AS::asIScriptFunction* function = CompileLocalFunction(code, 0, sectionName, lineOffset);
    return function != nullptr ? new CASScript(function, *this) : nullptr;
}

IASScript* CASEngine::CompileScriptReturning(const char* code, int returnTypeId, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    if (!EnsureModule() || context == nullptr)
        return nullptr;
    AS::asIScriptFunction* function = CompileLocalFunction(code, returnTypeId, nullptr, 0);
    return function != nullptr ? new CASScript(function, *this) : nullptr;
}

int CASEngine::ExecuteFunction(AS::asIScriptFunction* function, void* result, int typeId, bool exactType)
{
    if (context == nullptr)
        return -1;
    // A function of another return type still runs, but delivers nothing and counts as failed.
    const bool mismatch = exactType && function->GetReturnTypeId() != typeId;
    if (mismatch)
    {
        result = nullptr;
        typeId = 0;
    }
    const bool nested = context->GetState() == AS::asEXECUTION_ACTIVE;
    if (nested && context->PushState() < 0)
        return -1;
    int state = context->Prepare(function);
    if (state >= 0)
    {
        state = Run(context);
        if (state == AS::asEXECUTION_FINISHED && result != nullptr && typeId != 0)
        {
            if ((typeId & AS::asTYPEID_OBJHANDLE) != 0)
            {
                void* object = *static_cast<void**>(context->GetAddressOfReturnValue());
                *static_cast<void**>(result) = object;
                if (object != nullptr)
                    engine->AddRefScriptObject(object, engine->GetTypeInfoById(typeId));
            }
            else if ((typeId & AS::asTYPEID_MASK_OBJECT) != 0)
            {
                void* object = context->GetReturnObject();
                if (object == nullptr)
                    state = -1;
                else
                    engine->AssignScriptObject(result, object, engine->GetTypeInfoById(typeId));
            }
            else if (void* value = context->GetAddressOfReturnValue())
                std::memcpy(result, value, static_cast<std::size_t>(engine->GetSizeOfPrimitiveType(typeId)));
            else
                state = -1;
        }
    }
    if (nested)
        context->PopState();
    return mismatch && state == AS::asEXECUTION_FINISHED ? -1 : state;
}

int CASEngine::ExecuteCode(const char* code, void* result, int typeId)
{
    AS::asIScriptFunction* function = CompileLocalFunction(code, typeId, nullptr, 0);
    if (function == nullptr)
        return -1;
    const int state = ExecuteFunction(function, result, typeId, false);
    const CScriptCollectorGate::CHold hold(collectorGate);
    ReleaseOrKeep(function);
    ReleaseUnheldCode();
    return state;
}

bool CASEngine::EvaluateToString(const char* code, char*& out, Core::IMessageLog* log)
{
    CLogScope scope(*this, log);
    out = nullptr;
    if (!EnsureModule() || context == nullptr)
        return false;
    std::string value;
    if (ExecuteCode(code, &value, stringTypeId) != AS::asEXECUTION_FINISHED)
        return false;
    out = new char[value.size() + 1];
    std::memcpy(out, value.c_str(), value.size() + 1);
    return true;
}

bool CASEngine::ImportNamespace(const char* name)
{
    if (engine == nullptr || name == nullptr)
        return false;
    if (std::strcmp(name, "OpenGL") == 0)
    {
        if (!openGLRegistered)
            RegisterOpenGLAPI(engine);
        openGLRegistered = true;
        return true;
    }
    if (std::strcmp(name, "Ve::Graphics") == 0)
    {
        if (!graphicsRegistered)
            RegisterGraphicsAPI(engine);
        graphicsRegistered = true;
        return true;
    }
    if (std::strcmp(name, "Ve::GUI") == 0)
    {
        if (!guiRegistered)
            RegisterInputAPI(engine);
        guiRegistered = true;
        return true;
    }
    return false;
}

void CASEngine::LogFromScript(AS::asIScriptEngine* scriptEngine, const std::string& text)
{
    LogFromScript(scriptEngine, text, Core::IMessageLog::MessageError);
}

void CASEngine::LogFromScript(AS::asIScriptEngine* scriptEngine, const std::string& text, int type)
{
    const CASEngine* owner = scriptThreadRun != nullptr ? nullptr : FromEngine(scriptEngine);
    if (owner == nullptr || !owner->OnOwnerThread())
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    owner->LogText(type, text);
    CoreUtilities::LogDiagnostic(type, "%s", text.c_str());
}

void LogScriptError(AS::asIScriptEngine* engine, const std::string& text)
{
    CASEngine::LogFromScript(engine, text);
}

void LogScriptWarning(AS::asIScriptEngine* engine, const std::string& text)
{
    CASEngine::LogFromScript(engine, text, Core::IMessageLog::MessageWarning);
}

bool CASEngine::OnScriptThread()
{
    return scriptThreadRun != nullptr;
}

void* CASEngine::ScriptThreadRun()
{
    return scriptThreadRun;
}

void CASEngine::SetScriptThreadRun(void* run)
{
    scriptThreadRun = run;
}

// --- Allowed roots -----------------------------------------------------------------------

void CASEngine::SetAllowedRoots(const std::vector<std::string>& roots)
{
    allowedRoots = roots;
    if (engine != nullptr)
        CScriptFileRoots::Of(engine)->SetRoots(allowedRoots);
}

void CASEngine::AddAllowedRoot(const char* root)
{
    if (root == nullptr)
        return;
    allowedRoots.emplace_back(root);
    if (engine != nullptr)
        CScriptFileRoots::Of(engine)->AddRoot(root);
}

void CASEngine::SetProductFoldersAllowed(bool allowed)
{
    productFoldersAllowed = allowed;
    if (engine != nullptr)
        CScriptFileRoots::Of(engine)->SetProductFoldersAllowed(allowed);
}

void CASEngine::SetWriteFolder(const std::string& folder)
{
    writesConfined = true;
    writeFolder = folder;
    if (engine != nullptr)
        CScriptFileRoots::Of(engine)->SetWriteFolder(folder.c_str());
}

bool CASEngine::ResolveAllowedPath(const std::string& path, std::string& resolved) const
{
    if (engine == nullptr || ContainsNul(path))
        return false;
    std::string file = CScriptFileRoots::Of(engine)->Resolve(path.c_str());
    if (file.empty())
        return false;
    resolved = std::move(file);
    return true;
}

CASEngine* CASEngine::FromEngine(AS::asIScriptEngine* scriptEngine)
{
    return scriptEngine != nullptr ? static_cast<CASEngine*>(scriptEngine->GetUserData(EngineUserDataKey)) : nullptr;
}

bool CASEngine::IsStopped(AS::asIScriptEngine* scriptEngine)
{
    return scriptEngine != nullptr && scriptEngine->GetUserData(StoppedUserDataKey) != nullptr;
}

// --- Messages ----------------------------------------------------------------------------

bool CASEngine::OnOwnerThread() const
{
    if (scriptThreadRun != nullptr)
        return false;
    const std::thread::id current = std::this_thread::get_id();
    return current == ownerThread || current == helperThread;
}

void CASEngine::LogText(int type, const std::string& text) const
{
    if (messageLog != nullptr)
        messageLog->LogMessage(type, text.c_str(), 0);
}

void CASEngine::MessageCallback(const AS::asSMessageInfo* message, void* self)
{
    auto* owner = static_cast<CASEngine*>(self);
    if (message == nullptr)
    {
        if (owner->OnOwnerThread())
            owner->LogText(Core::IMessageLog::MessageInformation, "Unknown Error");
        return;
    }
    std::string text;
    int type = Core::IMessageLog::MessageInformation;
    if (message->type == AS::asMSGTYPE_WARNING)
    {
        text = "Warning: ";
        type = Core::IMessageLog::MessageWarning;
    }
    else if (message->type == AS::asMSGTYPE_ERROR)
    {
        text = "Error: ";
        type = Core::IMessageLog::MessageError;
    }
    text += message->message != nullptr ? message->message : "";
    if (message->section != nullptr && message->section[0] != 0)
        text += std::string(" in ") + message->section + "(" + std::to_string(message->row) + ":" +
                std::to_string(message->col) + ")";
    // Logs take one thread at a time: messages raised on script threads go to the error
    // stream instead.
    if (owner->OnOwnerThread())
        owner->LogText(type, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void CASEngine::ExceptionCallback(AS::asIScriptContext* running, void* self)
{
    auto* owner = static_cast<CASEngine*>(self);
    // A script that catches its exception handled it: only an uncaught one is the skin's error.
    if (running->WillExceptionBeCaught())
        return;
    // A growth the run's guard refused, or a call refused for the library's counts, stops the
    // run as the checks between calls do, and the run's end reports it.
    const char* raised = running->GetExceptionString();
    if (owner->runDepth > 0 && (owner->runGuard.overMemory || owner->overObjects) && raised != nullptr &&
        std::strcmp(raised, MemoryExceededText) == 0)
    {
        owner->overMemory = true;
        if (owner->runGuard.overMemory && owner->memoryAccount != nullptr)
            owner->memoryAccount->NoteRefused(owner->runGuard.refused);
        return;
    }
    if (owner->messageLog == nullptr)
        return;
    std::string text = "Exception: ";
    text += running->GetExceptionString() != nullptr ? running->GetExceptionString() : "";
    int column = 0;
    const char* section = nullptr;
    const int line = running->GetExceptionLineNumber(&column, &section);
    if (section != nullptr && section[0] != 0)
        text += std::string(" in ") + section + "(" + std::to_string(line) + ":" + std::to_string(column) + ")";
    owner->LogText(Core::IMessageLog::MessageError, text);
}

} // namespace Velmo::AngelScriptEngine
