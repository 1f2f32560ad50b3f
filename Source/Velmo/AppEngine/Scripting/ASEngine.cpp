#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>
#include <angelscript/datetime.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scripthandle.h>
#include <angelscript/scripthelper.h>
#include <angelscript/scriptmath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <malloc.h>
#include <time.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "Velmo/AppEngine/Scripting/ScriptAPIs.h"
#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"
#include "Velmo/AppEngine/Scripting/ScriptErrorLog.h"
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"
#include "Velmo/AppEngine/Scripting/ScriptFileAddOns.h"
#include "Velmo/AppEngine/Scripting/ScriptTextShape.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/System/SafeFileRead.h"

extern char** environ;

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// Engine user data slot that leads from an AngelScript engine back to its CASEngine.
constexpr AS::asPWORD EngineUserDataKey = 0x56454c4d; // "VELM"
// Engine user data slot set (to a non-null marker) when the CASEngine lets the engine go.
constexpr AS::asPWORD StoppedUserDataKey = 0x53544f50; // "STOP"
constexpr const char LocalScriptName[] = "_LocalScript_";
// Bytes of one context's script stack.
constexpr unsigned MaxStackBytes = 4u * 1024 * 1024;
// Context user data slot set on contexts handed to the library that began a budgeted run.
constexpr AS::asPWORD RequestedRunUserDataKey = 0x52454b51; // "REQ"
// How often a run's memory is measured (the allocator's totals cost a little to add up).
constexpr std::chrono::milliseconds MemoryCheckInterval{5};

// The budgets as script threads read them: kept with the library's engine, which outlives
// this object while script threads hold it.
constexpr AS::asPWORD BudgetsUserDataKey = 0x42554447; // "BUDG"
struct SBudgets
{
    std::atomic<long long> timeMs{0};
    CScriptMemoryAccount memory;
};
void FreeBudgets(AS::asIScriptEngine* engine)
{
    delete static_cast<SBudgets*>(engine->GetUserData(BudgetsUserDataKey));
}

thread_local void* scriptThreadRun = nullptr;

// The monotonic clock at tick resolution: cheap enough to read at every loop and call cue.
std::chrono::steady_clock::time_point CoarseNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

// A "bytecode" object: one compiled script and its count. The count is atomic because a
// handle may travel to a script thread in a message.
using Bytecode = Core::MTRefCountItem<IASScript&, Core::OwnedPtr<IASScript>>;

void DiscardMessage(const AS::asSMessageInfo*, void*) {}

// Keeps what the library's state is not to be trusted with, or cannot be let go of in time,
// reachable for good: never freed, nor reported as leaks. Under a leak checker, blocks that
// only an abandoned compile's stack held are kept too.
void KeepForever(AS::asIScriptEngine* engine, AS::asIScriptContext* context)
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

// Steps of the garbage collector until nothing is left to collect (true) or `until` comes
// (false). The library's steps say nothing of a cycle's end: the collection is over when its
// objects are gone, or when steps enough for whole passes over them destroyed or detected
// nothing more (what is left is alive).
bool CollectGarbageUntil(AS::asIScriptEngine* engine, std::chrono::steady_clock::time_point until)
{
    constexpr int StepsAtOnce = 64;
    const auto statistics = [engine](AS::asUINT& size) {
        AS::asUINT destroyed = 0, detected = 0, added = 0, newDestroyed = 0;
        engine->GetGCStatistics(&size, &destroyed, &detected, &added, &newDestroyed);
        return static_cast<unsigned long long>(destroyed) + detected + newDestroyed;
    };
    AS::asUINT size = 0;
    unsigned long long done = statistics(size);
    unsigned long long quietSteps = 0;
    for (;;)
    {
        if (size == 0)
            return true;
        if (CoarseNow() >= until)
            return false;
        for (int i = 0; i < StepsAtOnce; ++i)
            engine->GarbageCollect(AS::asGC_ONE_STEP, 1);
        const unsigned long long now = statistics(size);
        if (now != done)
        {
            done = now;
            quietSteps = 0;
        }
        else if ((quietSteps += StepsAtOnce) > 8ull * size + 256)
            return true;
    }
}

// Time a compile check may take at least, and when the runs have no time budget.
constexpr std::chrono::milliseconds MinimumCompileCheckTime{2000};
constexpr std::chrono::milliseconds NoTimeBudgetCompileLimit{60000};

void SetScriptException(const char* text)
{
    if (AS::asIScriptContext* active = AS::asGetActiveContext())
        active->SetException(text);
}

// Text form of a type id's declaration, with its namespace ("void" for 0).
std::string TypeDeclaration(AS::asIScriptEngine* engine, int typeId)
{
    if (typeId == 0)
        return "void";
    const char* declaration = engine->GetTypeDeclaration(typeId, true);
    return declaration != nullptr ? declaration : "void";
}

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

bool ContainsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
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
        if (function != nullptr)
            function->Release();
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
    if (engine != nullptr)
        engine->GarbageCollect(AS::asGC_FULL_CYCLE, 1);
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
    std::call_once(prepared, [] {
        AS::asPrepareMultithread();
        std::atexit([] { AS::asUnprepareMultithread(); });
    });
    CScriptAllocator::Install();
    engine = AS::asCreateScriptEngine();
    if (engine == nullptr)
        return false;
    ownerThread = std::this_thread::get_id();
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
    engine->SetEngineProperty(AS::asEP_AUTO_GARBAGE_COLLECT, gcEnabled ? 1 : 0);
    engine->SetEngineProperty(AS::asEP_ALLOW_UNSAFE_REFERENCES, 1);
    engine->SetEngineProperty(AS::asEP_BUILD_WITHOUT_LINE_CUES, 1);
    engine->SetEngineProperty(AS::asEP_OPTIMIZE_BYTECODE, 1);
    engine->SetEngineProperty(AS::asEP_USE_CHARACTER_LITERALS, 1);
    const int accessorMode = engine->SetEngineProperty(AS::asEP_PROPERTY_ACCESSOR_MODE, 2);
    // Deep recursion ends in "Stack overflow" instead of taking the host's memory.
    engine->SetEngineProperty(AS::asEP_MAX_CALL_STACK_SIZE, MaxCallStackFrames);
    engine->SetEngineProperty(AS::asEP_MAX_STACK_SIZE, MaxStackBytes);
    if (accessorMode < 0)
        return false;

    RegisterStringAPI(engine);
    AS::RegisterScriptArray(engine, true);
    RegisterStringArrayAPI(engine);
    AS::RegisterScriptMath(engine);
    AS::RegisterScriptDateTime(engine);
    RegisterConfinedFiles();
    AS::RegisterScriptHandle(engine);
    AS::RegisterScriptAny(engine);
    AS::RegisterScriptDictionary(engine);
    AS::RegisterExceptionRoutines(engine);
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
        // From here no script thread starts on this engine.
        engine->SetUserData(reinterpret_cast<void*>(1), StoppedUserDataKey);
        // Destructors of what scripts leave (reference cycles included) run now, within the
        // budget, while this object still answers for the engine: in steps of the library's
        // collector, and what is left at the end of the budget is abandoned with the engine.
        auto until = CoarseNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
        bool collected = true;
        if (OnOwnerThread())
        {
            BeginRun();
            until = deadline;
            collected = CollectGarbageUntil(engine, until);
            EndRun(nullptr);
        }
        ReleaseStoppedEntries();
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
        // Releasing the engine collects what the modules' globals held in one full cycle of
        // the library, whose time grows with the square of a chain's length: past a few
        // thousand objects it is not started, and they stay in memory (within the budget).
        AS::asUINT left = 0;
        engine->GetGCStatistics(&left);
        if (collected && left > MaxObjectsCollectedAtClose)
            collected = false;
        if (collected)
            engine->Release();
        if (!collected)
        {
            const std::string text = std::string(TeardownStoppedText) + ": " + std::to_string(left) +
                                     " script objects are left to collect, more than the close collects in " +
                                     std::to_string(timeBudget.count()) + " ms; they stay in memory";
            LogText(Core::IMessageLog::MessageError, text);
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
            KeepForever(engine, nullptr);
        }
        engine = nullptr;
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
    return module != nullptr;
}

void CASEngine::DiscardModule()
{
    if (module != nullptr)
        module->Discard();
    module = nullptr;
    if (engine == nullptr)
        return;
    // A fresh builder: the sections of a failed build go with it.
    builder = std::make_unique<AS::CScriptBuilder>();
    builder->SetIncludeCallback(IncludeCallback, this);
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

namespace
{
constexpr std::size_t LargeStackBytes = std::size_t(256) * 1024 * 1024;

struct SLargeStackJob
{
    const std::function<void()>* work;
    std::thread::id* helper;
};

void* LargeStackMain(void* argument)
{
    auto* job = static_cast<SLargeStackJob*>(argument);
    *job->helper = std::this_thread::get_id();
    (*job->work)();
    AS::asThreadCleanup();
    return nullptr;
}
} // namespace

void CASEngine::OnLargeStack(const std::function<void()>& work)
{
    // Nested compiles (from a script that a compile on the helper started) stay where they are.
    if (helperThread == std::this_thread::get_id())
    {
        work();
        return;
    }
    SLargeStackJob job{&work, &helperThread};
    pthread_attr_t attributes;
    pthread_t helper;
    bool started = pthread_attr_init(&attributes) == 0;
    if (started)
    {
        started = pthread_attr_setstacksize(&attributes, LargeStackBytes) == 0 &&
                  pthread_create(&helper, &attributes, LargeStackMain, &job) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started)
    {
        work();
        return;
    }
    pthread_join(helper, nullptr);
    helperThread = std::thread::id();
}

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
    return GuardedCompile([&] { result = builder->BuildModule(); }) && result >= 0;
}

bool CASEngine::GuardedCompile(const std::function<void()>& compile)
{
    // Inside a run (exec, eval, compile) the text was capped instead: the engine is in use.
    if (runDepth > 0 || OnScriptThread())
    {
        // The child gets the whole budget (making it takes a few milliseconds of the run's
        // share); the run's own deadline stops the run after the compile.
        if (!CheckCompileInChild(compile, timeBudget.count() > 0 ? timeBudget : NoTimeBudgetCompileLimit,
                                 memoryBudget->GetLimit() - memoryBudget->GetUsed()))
            return false;
        OnLargeStack(compile);
        return true;
    }
    const auto start = CoarseNow();
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    const auto idle = start - lastRunEnd;
    const auto used = idle >= recentUse ? std::chrono::steady_clock::duration{} : recentUse - idle;
    CScriptAllocator::SGuard guard;
    guard.mode = CScriptAllocator::EMode::Compile;
    // A compile gets the whole budget: abandoning one costs the skin all of its scripts.
    guard.deadline = timeBudget.count() > 0 ? start + budget : std::chrono::steady_clock::time_point::max();
    guard.limit = memoryBudget->GetLimit() - memoryBudget->GetUsed();
    if (!CheckCompileInChild(compile, timeBudget.count() > 0 ? timeBudget : NoTimeBudgetCompileLimit, guard.limit))
    {
        lastRunEnd = CoarseNow();
        recentUse = std::min(used + (lastRunEnd - start), budget);
        return false;
    }
    // The host's compile of what passed gets the budget of its own (the child's time is not the
    // script's doing alone: making the child takes part of it).
    if (timeBudget.count() > 0)
        guard.deadline = CoarseNow() + budget;
    const auto runTimeBefore = runTime;
    const std::ptrdiff_t keptBefore = memoryKept;
    const std::size_t allocatedBefore = AllocatedBytes();
    bool abandoned = false;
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
    // The compile's own time (runs inside it, global initialisers, paid for themselves).
    const auto now = CoarseNow();
    const auto compileTime = std::max(std::chrono::steady_clock::duration{}, now - start - (runTime - runTimeBefore));
    recentUse = std::min(used + compileTime, budget);
    lastRunEnd = now;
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

bool CASEngine::CheckCompileInChild(const std::function<void()>& compile, std::chrono::milliseconds time,
                                    int64_t memoryBytes)
{
    if (compileRefused)
    {
        if (AS::asGetActiveContext() != nullptr)
            SetScriptException(CompileRefusedText);
        return false;
    }
    // Making the child and compiling there take longer on a busy machine than a short budget.
    time = std::max(time, MinimumCompileCheckTime);
    CScriptCompileCheck::SResult result;
    OnLargeStack([&] {
        // The library's data of this thread is made now, under its global lock: in the child,
        // script threads may hold that lock for good.
        AS::asGetActiveContext();
        result = CScriptCompileCheck::Run(
            [&] {
                // The child only compiles: its messages are the host's to give, its global
                // initialisers are not run.
                engine->SetMessageCallback(AS::asFUNCTION(DiscardMessage), nullptr, AS::asCALL_CDECL);
                engine->SetEngineProperty(AS::asEP_INIT_GLOBAL_VARS_AFTER_BUILD, 0);
                compile();
            },
            time, memoryBytes);
    });
    if (result.outcome == CScriptCompileCheck::EOutcome::Passed)
        return true;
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
    text.append(" _LocalScript_() {\n").append(code != nullptr ? code : "").append("\n;}");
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
    int result = -1;
    if (!GuardedCompile(
            [&] { result = target->CompileFunction(sectionName, text.c_str(), lineOffset - 1, 0, &function); }))
        return nullptr;
    return result >= 0 ? function : nullptr;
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
    function->Release();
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

// --- Time budget -------------------------------------------------------------------------

int CASEngine::Run(AS::asIScriptContext* prepared)
{
    if (prepared == nullptr)
        return -1;
    if (prepared != context)
        return prepared->Execute();
    AS::asIScriptFunction* entry = prepared->GetFunction(0);
    if (entry != nullptr && entry->GetDelegateFunction() != nullptr)
        entry = entry->GetDelegateFunction();
    if (runDepth == 0 && IsStoppedEntry(entry))
    {
        prepared->Unprepare();
        return AS::asEXECUTION_ABORTED;
    }
    BeginRun();
    const int state = prepared->Execute();
    // What an aborted run held on its stack goes now, before the run's memory is counted.
    if (state != AS::asEXECUTION_FINISHED && runDepth == 1)
        prepared->Unprepare();
    EndRun(entry);
    return state;
}

void CASEngine::BeginRun()
{
    if (runDepth++ > 0)
        return;
    const auto now = CoarseNow();
    overBudget = false;
    overMemory = false;
    overObjects = false;
    // Time without scripts pays back what the runs before used, one for one.
    const auto idle = now - lastRunEnd;
    recentUse = idle >= recentUse ? std::chrono::steady_clock::duration{} : recentUse - idle;
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    const auto share = std::max(budget - recentUse, budget / 20);
    deadline = timeBudget.count() > 0 ? now + share : std::chrono::steady_clock::time_point::max();
    runStart = now;
    memoryAtRunStart = AllocatedBytes();
    nextMemoryCheck = now + MemoryCheckInterval;
    runGuard = {};
    runGuard.mode = CScriptAllocator::EMode::Run;
    runGuard.limit = memoryBudget->GetLimit() - memoryBudget->GetUsed();
    runGuard.startAllocated = static_cast<int64_t>(memoryAtRunStart);
    CScriptAllocator::Push(runGuard);
}

void CASEngine::EndRun(AS::asIScriptFunction* entry)
{
    if (runDepth == 0 || --runDepth > 0)
        return;
    CScriptAllocator::Pop(runGuard);
    const auto now = CoarseNow();
    runTime += now - runStart;
    const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeBudget);
    recentUse = std::min(recentUse + (now - runStart), budget);
    lastRunEnd = now;
    const std::ptrdiff_t keptBefore = memoryKept;
    const std::ptrdiff_t kept = memoryKept + static_cast<std::ptrdiff_t>(AllocatedBytes()) -
                                static_cast<std::ptrdiff_t>(memoryAtRunStart);
    memoryKept = std::max<std::ptrdiff_t>(0, kept);
    // Freed beyond what the owner's runs kept: memory that script threads left goes now.
    if (kept < 0 && memoryAccount != nullptr)
        memoryAccount->ReleaseKept(-kept);
    // What the runs keep stays charged; a run too short for a check that added to it past
    // what the budget allows is treated as one stopped for its memory.
    if (memoryAccount != nullptr && !memoryAccount->ChargeTo(memoryCharge, memoryKept) && memoryKept > keptBefore)
        overMemory = true;
    TooManyObjects();
    if (!overBudget && !overMemory)
        return;
    std::string where;
    if (entry != nullptr)
    {
        const char* section = entry->GetScriptSectionName();
        const char* name = entry->GetName();
        if (section != nullptr && *section != '\0')
            where = std::string(" (") + (name != nullptr ? name : "") + " in " + section + ")";
        if (!IsStoppedEntry(entry))
        {
            entry->AddRef();
            stoppedEntries.push_back(entry);
        }
    }
    const std::string after = entry != nullptr ? "; it is not run again until the skin is reloaded" : "";
    const std::string text =
        overBudget ? "Script aborted: it ran longer than " + std::to_string(timeBudget.count()) + " ms" + where + after
        : overObjects ? std::string(MemoryExceededText) + ": script stopped, its scripts keep more than " +
                            std::to_string(MaxObjectsOfAClass) + " objects of one class" + where + after
                      : std::string(MemoryExceededText) + ": script stopped, its scripts use more than " +
                            std::to_string(memoryBudget->GetLimit() >> 20) + " MiB" + where + after;
    // The skin's report is read at loading; later runs are stopped long after it: the
    // framework's diagnostics hear it too.
    LogText(Core::IMessageLog::MessageError, text);
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", text.c_str());
    overBudget = false;
    overMemory = false;
    overObjects = false;
}

bool CASEngine::TooManyObjects()
{
    if (module == nullptr || overObjects)
        return overObjects;
    // Every object of a script class holds a reference to its class: the count read back.
    for (AS::asUINT i = 0; i < module->GetObjectTypeCount(); ++i)
    {
        AS::asITypeInfo* type = module->GetObjectTypeByIndex(i);
        if (type == nullptr)
            continue;
        const int references = type->AddRef();
        type->Release();
        if (references > MaxObjectsOfAClass)
        {
            overObjects = true;
            overMemory = true;
            return true;
        }
    }
    return false;
}

bool CASEngine::IsStoppedEntry(AS::asIScriptFunction* entry) const
{
    return entry != nullptr && std::find(stoppedEntries.begin(), stoppedEntries.end(), entry) != stoppedEntries.end();
}

void CASEngine::ReleaseStoppedEntries()
{
    std::vector<AS::asIScriptFunction*> released;
    released.swap(stoppedEntries);
    for (AS::asIScriptFunction* entry : released)
        entry->Release();
}

std::size_t CASEngine::AllocatedBytes()
{
    return CScriptAllocator::AllocatedBytes();
}

void CASEngine::LineCallback(AS::asIScriptContext* running, void*)
{
    CASEngine* owner = FromEngine(running->GetEngine());
    if (owner == nullptr)
    {
        // The engine was let go: what still runs on it (a destructor at the last release)
        // ends here.
        running->Abort();
        return;
    }
    if (!owner->OnOwnerThread() || owner->runDepth == 0)
        return; // run by someone else, outside any budget
    if (owner->overBudget || owner->overMemory)
    {
        running->Abort();
        return;
    }
    const auto now = CoarseNow();
    if (now >= owner->deadline)
    {
        owner->overBudget = true;
        running->Abort();
        return;
    }
    if (now < owner->nextMemoryCheck || owner->memoryAccount == nullptr)
        return;
    owner->nextMemoryCheck = now + MemoryCheckInterval;
    if (owner->TooManyObjects())
    {
        running->Abort();
        return;
    }
    const std::ptrdiff_t used = owner->memoryKept + static_cast<std::ptrdiff_t>(AllocatedBytes()) -
                                static_cast<std::ptrdiff_t>(owner->memoryAtRunStart);
    if (!owner->memoryAccount->ChargeTo(owner->memoryCharge, used))
    {
        // The library takes exceptions only inside calls of registered functions: the run is
        // aborted, and its end says why.
        owner->overMemory = true;
        running->Abort();
    }
}

AS::asIScriptContext* CASEngine::RequestContext(AS::asIScriptEngine* scriptEngine, void*)
{
    AS::asIScriptContext* requested = scriptEngine->CreateContext();
    if (requested == nullptr)
        return nullptr;
    if (OnScriptThread())
    {
        // A destructor that a script thread's collection step runs: the thread's own budget.
        requested->SetLineCallback(AS::asFUNCTION(ScriptThreadLineCallback), nullptr, AS::asCALL_CDECL);
        return requested;
    }
    requested->SetLineCallback(AS::asFUNCTION(LineCallback), nullptr, AS::asCALL_CDECL);
    CASEngine* owner = FromEngine(scriptEngine);
    if (owner != nullptr && owner->OnOwnerThread())
    {
        requested->SetExceptionCallback(AS::asFUNCTION(ExceptionCallback), owner, AS::asCALL_CDECL);
        owner->BeginRun();
        requested->SetUserData(reinterpret_cast<void*>(1), RequestedRunUserDataKey);
    }
    return requested;
}

void CASEngine::ReturnContext(AS::asIScriptEngine* scriptEngine, AS::asIScriptContext* returned, void*)
{
    if (returned->GetUserData(RequestedRunUserDataKey) != nullptr)
        if (CASEngine* owner = FromEngine(scriptEngine))
            owner->EndRun(nullptr);
    returned->Release();
}

bool CASEngine::IsOverBudget(AS::asIScriptContext* running)
{
    if (running == nullptr)
        return false;
    CASEngine* owner = FromEngine(running->GetEngine());
    if (owner == nullptr || !owner->OnOwnerThread() || owner->runDepth == 0)
        return false;
    if (!owner->overBudget && CoarseNow() >= owner->deadline)
        owner->overBudget = true;
    return owner->overBudget;
}

void CASEngine::SetTimeBudget(std::chrono::milliseconds budget)
{
    timeBudget = budget;
    PublishBudgets();
}

void CASEngine::SetMemoryBudget(AppEngine::CSkinMemoryBudget* budget)
{
    memoryBudget = budget != nullptr ? budget : &ownBudget;
    // What the runs keep moves to the new budget.
    if (memoryAccount != nullptr)
    {
        memoryAccount->SetBudget(memoryBudget);
        memoryCharge = {};
        memoryAccount->ChargeTo(memoryCharge, memoryKept);
    }
}

void CASEngine::PublishBudgets()
{
    if (engine == nullptr)
        return;
    auto* budgets = static_cast<SBudgets*>(engine->GetUserData(BudgetsUserDataKey));
    if (budgets == nullptr)
    {
        budgets = new SBudgets();
        engine->SetUserData(budgets, BudgetsUserDataKey);
        engine->SetEngineUserDataCleanupCallback(FreeBudgets, BudgetsUserDataKey);
    }
    budgets->timeMs = timeBudget.count();
    budgets->memory.SetBudget(memoryBudget);
    memoryAccount = &budgets->memory;
}

std::chrono::milliseconds CASEngine::ThreadTimeBudget(AS::asIScriptEngine* scriptEngine)
{
    const auto* budgets =
        scriptEngine != nullptr ? static_cast<SBudgets*>(scriptEngine->GetUserData(BudgetsUserDataKey)) : nullptr;
    return budgets != nullptr ? std::chrono::milliseconds(budgets->timeMs.load()) : DefaultTimeBudget;
}

CScriptMemoryAccount* CASEngine::MemoryAccount(AS::asIScriptEngine* scriptEngine)
{
    auto* budgets =
        scriptEngine != nullptr ? static_cast<SBudgets*>(scriptEngine->GetUserData(BudgetsUserDataKey)) : nullptr;
    return budgets != nullptr ? &budgets->memory : nullptr;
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

int CASEngine::IncludeCallback(const char* include, const char* from, AS::CScriptBuilder* builder, void* self)
{
    auto* owner = static_cast<CASEngine*>(self);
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
    return builder->AddSectionFromMemory(resolved.c_str(), text.c_str(), static_cast<unsigned>(text.size()), 0);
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
    // A growth the run's guard refused stops the run as the checks between calls do, and
    // the run's end reports it.
    const char* raised = running->GetExceptionString();
    if (owner->runDepth > 0 && owner->runGuard.overMemory && raised != nullptr &&
        std::strcmp(raised, MemoryExceededText) == 0)
    {
        owner->overMemory = true;
        if (owner->memoryAccount != nullptr)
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

// --- Script functions --------------------------------------------------------------------

void CASEngine::Print(const std::string& text)
{
    if (messageLog != nullptr && OnOwnerThread())
        messageLog->LogMessage(Core::IMessageLog::MessageInformation, text.c_str(), 0);
    else if (!text.empty())
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

double CASEngine::Rand(double min, double max)
{
    std::lock_guard<std::mutex> guard(randomLock);
    return random.NextDouble(min, max);
}

namespace
{
bool CheckSystemAllowed(bool allowedForEngine)
{
    if (!CASEngine::IsSystemCommandEnabled())
    {
        SetScriptException("The system function is turned off in the settings");
        return false;
    }
    if (!allowedForEngine)
    {
        SetScriptException("The system function is not available to this skin");
        return false;
    }
    return true;
}

constexpr const char OwnerThreadOnlyText[] = "Not available in a script thread";
} // namespace

int CASEngine::System(const std::string& command)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return -1;
    }
    if (!CheckSystemAllowed(systemCommandAllowed))
        return -1;
    return RunSystemCommand(command, nullptr);
}

int CASEngine::SystemWithOutput(const std::string& command, std::string& output)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return -1;
    }
    if (!CheckSystemAllowed(systemCommandAllowed))
        return -1;
    return RunSystemCommand(command, &output);
}

int CASEngine::RunSystemCommand(const std::string& command, std::string* output)
{
    if (output != nullptr)
        output->clear();
    if (ContainsNul(command))
        return EINVAL;
    int pipeEnds[2] = {-1, -1};
    if (output != nullptr && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is at its end from the start; without capture nothing is printed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
    {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr)
    {
        ::close(pipeEnds[1]);
        if (spawned == 0)
        {
            char chunk[1024];
            for (;;)
            {
                const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                output->append(chunk, static_cast<std::size_t>(got));
            }
        }
        ::close(pipeEnds[0]);
    }
    if (spawned != 0)
        return spawned;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

bool CASEngine::Exec(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return false;
    }
    return EnsureModule() && ExecuteCode(code.c_str(), nullptr, 0) == AS::asEXECUTION_FINISHED;
}

bool CASEngine::ExecBytecode(const void* bytecode)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return false;
    }
    if (bytecode == nullptr)
        return false;
    return static_cast<const Bytecode*>(bytecode)->GetValue().Execute(nullptr);
}

namespace
{
// "eval" text: used as written when it says "return" anywhere, else made the operand of
// "return any(...)", without one trailing ";".
std::string EvalText(const std::string& code)
{
    if (code.find("return") != std::string::npos)
        return code;
    std::string expression = code;
    if (!expression.empty() && expression.back() == ';')
        expression.pop_back();
    return "return any(" + expression + ");";
}
} // namespace

void* CASEngine::Compile(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    IASScript* script = CompileScript(code.c_str(), nullptr, nullptr, 0);
    return script != nullptr ? new Bytecode(script) : nullptr;
}

void* CASEngine::Eval(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    void* handle = nullptr;
    if (!EnsureModule() || ExecuteCode(EvalText(code).c_str(), &handle, anyHandleTypeId) != AS::asEXECUTION_FINISHED)
        return nullptr;
    return handle;
}

void* CASEngine::EvalBytecode(const void* bytecode)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    if (bytecode == nullptr)
        return nullptr;
    void* handle = nullptr;
    if (!static_cast<const Bytecode*>(bytecode)->GetValue().ExecuteWithResult(&handle, anyHandleTypeId, nullptr))
        return nullptr;
    return handle;
}

void* CASEngine::CompileEval(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    IASScript* script = CompileScriptReturning(EvalText(code).c_str(), anyHandleTypeId, nullptr);
    return script != nullptr ? new Bytecode(script) : nullptr;
}

} // namespace Velmo::AngelScriptEngine
