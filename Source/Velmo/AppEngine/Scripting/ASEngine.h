#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Velmo/AppEngine/Scripting/LargeStackThread.h"
#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"
#include "Velmo/AppEngine/Scripting/ScriptCollectorGate.h"
#include "Velmo/AppEngine/Scripting/ScriptCompileRequest.h"
#include "Velmo/AppEngine/Scripting/ScriptInterfaceKey.h"
#include "Velmo/AppEngine/Scripting/ScriptMemoryAccount.h"
#include "Velmo/AppEngine/Scripting/ScriptReferenceCounts.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/Core/RandomGenerator.h"

namespace AngelScript
{
class asIScriptEngine;
class asIScriptContext;
class asIScriptModule;
class asIScriptFunction;
class CScriptBuilder;
struct asSMessageInfo;
} // namespace AngelScript

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AngelScriptEngine
{

// One compiled function of a CASEngine, ready to run on the engine's context. It must not
// outlive the engine or its Destroy.
class IASScript
{
public:
    // Runs the function; true when it ran to the end. A non-null log is the current log for
    // the call.
    virtual bool Execute(Core::IMessageLog* log) = 0;
    // Runs the function and, when its return type id is `typeId` and it ran to the end,
    // delivers the returned value to `result` (a handle gets one reference of its own; an
    // object is assigned to the object at `result`; a primitive is copied).
    virtual bool ExecuteWithResult(void* result, int typeId, Core::IMessageLog* log) = 0;
    virtual ~IASScript() = default;
};

// One AngelScript engine with one unnamed module, one execution context and a script
// builder. Compiler messages, script exceptions and "print" go to the current log.
//
// Scripts come with skins, so the engine keeps them in bounds:
// - every run on the owner's thread (commands, triggers, timers, callbacks, global
//   initialisers, destructors, teardown) shares one time budget (default 5 s): a run gets
//   the budget less what runs used lately (time without scripts pays it back, one second
//   for one second), at least a twentieth of it. A run past its share is aborted with a log
//   line, and the function it started from is not run again on this engine; blocking waits
//   of script threads on the owner's runs give up with it. Script threads have the budget
//   each, in processor time of their run;
// - memory that runs keep (strings, arrays, bitmaps, ...) charges the skin's memory budget
//   (SetMemoryBudget), measured as the growth of the allocator's total over the runs: a run
//   whose charge the budget refuses is aborted with a log line, and its function is not run
//   again either. Other threads' allocations during a run count too;
// - the call stack of every context is limited, so deep recursion ends in a script exception;
// - "file", "filesystem" and "#include" reach only the allowed folders (CScriptFileRoots:
//   the roots set here, the skin's base folder and the product's folders); other paths fail
//   with a script exception; FIFOs, devices and folders are never opened as files, and
//   files read whole are capped (CoreUtilities::ReadRegularFile);
// - "system" runs only when the user's setting turned it on (SetSystemCommandEnabled, off
//   by default) and the owner allowed it for this engine (SetSystemCommandAllowed; off for
//   a skin that did not come from a file).
// The engine and what is compiled on it belong to the thread that called Create; script
// threads run on contexts of their own and may not use "exec", "eval", "compile" or
// "system", nor the skin's model, GUI or graphics objects (OwnerThreadCall.h): they raise a
// script exception there.
class CASEngine
{
public:
    class CASScript;

    CASEngine();
    CASEngine(const CASEngine&) = delete;
    CASEngine& operator=(const CASEngine&) = delete;
    virtual ~CASEngine();

    // A full garbage collection cycle.
    virtual void GarbageCollectFull();

    // The current log (not owned); kept across Create and Destroy.
    void SetMessageLog(Core::IMessageLog* log);
    // Drops any earlier engine and creates a new one with the add-ons and script interfaces.
    // There is no JIT compiler: `jitEnabled` is accepted and ignored.
    bool Create(Core::IMessageLog* log, bool gcEnabled, bool jitEnabled);
    // Releases the context, the engine and the builder; any number of times.
    void Destroy();
    // True when the file was added now or before; false when it cannot be read or one of
    // its "#include"s fails.
    bool AddScriptFile(const char* path, Core::IMessageLog* log);
    // Adds `code` as a section whose first line is numbered lineOffset + 1; a section name
    // seen before is skipped (true).
    bool AddScriptSection(const char* sectionName, const char* code, Core::IMessageLog* log, int lineOffset);
    bool BuildModule(Core::IMessageLog* log);
    // Drops the module built so far with its globals (compiled scripts of it must be gone);
    // the next section starts a new one. One engine then serves one text after another.
    // Script threads still running end first (as at Destroy): they run the module's code and
    // touch its globals and functions, which the discard lets go of on this thread.
    void DiscardModule();
    // `code` as the body of a void function that sees the module's globals; the caller owns
    // the result. Null on a compile error (logged).
    IASScript* CompileScript(const char* code, Core::IMessageLog* log, const char* sectionName, int lineOffset);
    IASScript* CompileScriptReturning(const char* code, int returnTypeId, Core::IMessageLog* log);
    // Runs `code` as the body of a function returning "string"; on success `out` is a new
    // text (array new) that the caller frees, else null.
    bool EvaluateToString(const char* code, char*& out, Core::IMessageLog* log);
    // Registers the script interface of "OpenGL", "Ve::Graphics" or "Ve::GUI", each once per
    // Create; false for any other name.
    bool ImportNamespace(const char* name);
    AngelScript::asIScriptEngine* GetEngine() const { return engine; }
    AngelScript::asIScriptContext* GetContext() const { return context; }

    // Executes a prepared context within the time budget when it is this engine's context
    // (other contexts run without one); returns the library's execution state. Runs nest. A
    // function stopped for its time or memory is not run again (asEXECUTION_ABORTED).
    int Run(AngelScript::asIScriptContext* prepared);

    // Time budget of the runs; zero or less runs without limit.
    void SetTimeBudget(std::chrono::milliseconds budget);
    static constexpr std::chrono::milliseconds DefaultTimeBudget{5000};
    // The skin's budget that what runs keep charges, each script thread run too (not owned;
    // replace it before it goes). Null: the engine's own budget of the default limit.
    void SetMemoryBudget(AppEngine::CSkinMemoryBudget* budget);
    // The start of the log line of a run stopped for its memory.
    static constexpr const char MemoryExceededText[] = "Out of memory";
    // Live objects of one script class or template type, and handles to one script object or
    // function, that the runs may keep: the script library aborts the process when a count of
    // references passes a million.
    static constexpr int MaxObjectsOfAClass = 500000;
    // Bytes in use by the process's allocator now (what runs charge is measured with it).
    static std::size_t AllocatedBytes();
    // Call frames of one context before "Stack overflow".
    static constexpr unsigned MaxCallStackFrames = 4096;
    // Text that a running script may compile at once (exec, eval, compile): the library's
    // compiler cannot be stopped midway inside a run.
    static constexpr std::size_t MaxRunCompileBytes = 64 * 1024;
    // The start of the log line of a compile abandoned for its time or memory.
    static constexpr const char CompileTooLargeText[] = "Script too large";
    // The start of the log line of a teardown that a script thread kept from collecting (it
    // kept the turn in a long call): the script objects are left in memory and the close goes on.
    static constexpr const char TeardownStoppedText[] = "Script teardown stopped";
    // The name of every function compiled on the fly (exec, eval, compile, the host's scripts).
    static constexpr const char CompiledOnTheFlyName[] = "_LocalScript_";
    // The start of the log line of a compile refused because the script library failed on
    // the text (or could not be watched): the skin's scripts are not run.
    static constexpr const char CompileRefusedText[] = "Script refused";

    // The user's global choice to let skins run "system" (off until the settings turn it on).
    static void SetSystemCommandEnabled(bool enabled) { systemCommandEnabled = enabled; }
    static bool IsSystemCommandEnabled() { return systemCommandEnabled; }
    // The owner's choice for this engine: only skins loaded from files may run "system".
    void SetSystemCommandAllowed(bool allowed) { systemCommandAllowed = allowed; }

    // The folders scripts may reach with "file", "filesystem", "#include" and the bindings
    // that read or write files, kept in the engine's CScriptFileRoots (which also allows the
    // skin's base folder and, unless turned off, the product's folders, for reading). Until a
    // write folder is set they are also where scripts may write. They carry over to each new
    // engine of Create. SetAllowedRoots replaces the earlier list.
    void SetAllowedRoots(const std::vector<std::string>& roots);
    void AddAllowedRoot(const char* root);
    // Whether the product's data and user folders are allowed too (on by default).
    void SetProductFoldersAllowed(bool allowed);
    // Confines the scripts' writes to `folder` (CScriptFileRoots::SetWriteFolder); kept for
    // engines made later.
    void SetWriteFolder(const std::string& folder);
    // The absolute, normalized form of `path` (relative paths start at the base folder, else
    // the first root) when it lies in one of the allowed folders (symbolic links resolved);
    // false otherwise.
    bool ResolveAllowedPath(const std::string& path, std::string& resolved) const;

    // The CASEngine that created `engine`, or null.
    static CASEngine* FromEngine(AngelScript::asIScriptEngine* engine);
    // True when `context` is a CASEngine's own context whose run has used up its budget;
    // blocking waits of bindings poll it so that they give up with the run.
    static bool IsOverBudget(AngelScript::asIScriptContext* context);
    // Charges `waited`, time `context` spent blocked in such a wait, to its run: a run's
    // budget counts its processor time and its waits.
    static void ChargeWait(AngelScript::asIScriptContext* context, std::chrono::steady_clock::duration waited);
    // A library call of `running` refused because it would take one of the library's counts
    // past MaxObjectsOfAClass (`what` names which), before it raises "Out of memory": the run
    // stops as the checks between calls stop it, with the same report line.
    static void StopForTooManyReferences(AngelScript::asIScriptContext* running, const char* what);

    // True once the CASEngine that created `engine` was destroyed: script threads still
    // running on it stop at their next loop or wait.
    static bool IsStopped(AngelScript::asIScriptEngine* engine);
    // The time budget of a script thread run, in processor time of the thread (0: no
    // limit), and the account its memory charges (null without one); the thread add-on reads
    // them when a run starts, on any thread. The account lives as long as `engine`.
    static std::chrono::milliseconds ThreadTimeBudget(AngelScript::asIScriptEngine* engine);
    static CScriptMemoryAccount* MemoryAccount(AngelScript::asIScriptEngine* engine);
    // Logs an error for a binding of `engine`'s scripts: into the owner's log on its thread,
    // else (script threads) on the error stream. With `type`, a message of that kind instead.
    static void LogFromScript(AngelScript::asIScriptEngine* engine, const std::string& text);
    static void LogFromScript(AngelScript::asIScriptEngine* engine, const std::string& text, int type);
    // Lets go of one reference to a script function of `engine`, on any thread: code compiled
    // on the fly (evaluations, compiled scripts) is the only owner the library gives its
    // lambdas, and it aborts the process when the last reference to such a lambda is not the
    // code's. So code one of whose lambdas is still held (in a global, a container, a cycle) is
    // kept until they are all let go of, at the latest until the engine goes.
    static void ReleaseCode(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptFunction* function);
    // Whether the calling thread runs a script thread (set by the thread add-on for its runs).
    // Model, GUI and graphics objects belong to the owner's thread: their bindings refuse
    // script threads.
    static bool OnScriptThread();
    // The run of the script thread on this thread (null on other threads), kept by the thread
    // add-on. One pointer: copies of the module share a small static TLS block.
    static void* ScriptThreadRun();
    static void SetScriptThreadRun(void* run);

    // The command line behind "system": /bin/sh -c with the literal command; standard output
    // and error go to `output` when given. The exit code, 128 + signal number when a signal
    // ended it, or the errno of the step that failed.
    static int RunSystemCommand(const std::string& command, std::string* output);

private:
    class CLogScope;
    friend class CASScript;

    bool EnsureModule();
    // Code compiled on the fly and kept for its lambdas (ReleaseCode).
    struct SKeptCode
    {
        AngelScript::asIScriptFunction* code; // one reference
        std::vector<AngelScript::asIScriptFunction*> lambdas;
    };
    void ReleaseOrKeep(AngelScript::asIScriptFunction* code);
    // Lets go of kept code none of whose lambdas is held any more; only on the owner's thread
    // outside runs, while no script thread runs (none may be inside such a lambda).
    void ReleaseUnheldCode();
    // At the close, after the library's engine was released (`released`: it went, and the code
    // can go without it) or abandoned (the code stays for good).
    void LetGoOfKeptCode(bool released);
    // Kept code refers to the module's globals, which the library wants no one but the module
    // to hold when the module goes: with code kept, the globals are let go of first (last
    // declared first), for a collection to let go of the code after them. False when no code
    // is kept.
    bool ReleaseGlobalsForKeptCode();
    // Ends the script threads that still run (DiscardModule) within the time budget.
    void StopScriptThreads();
    // Runs `compile` (on the large stack) under a compile guard: its time and what it keeps
    // count against the budgets; one that passes them is abandoned with the engine (a log
    // line; false). `request` is the same compile as the compile server repeats it.
    bool GuardedCompile(const CScriptCompileRequest& request, const std::function<void()>& compile);
    // Checks `request` first in the compile server (CScriptCompileCheck) under the limits;
    // false, with a log line (or a script exception inside a run), when it did not pass
    // there. After one failure every later compile on the engine is refused.
    bool CheckCompileInChild(const CScriptCompileRequest& request, std::chrono::milliseconds time,
                             int64_t memoryBytes);
    // After the host's own build of what the server built: the module is new content.
    void ModuleBuilt();
    // Refuses (an error message of the engine, true) code that calls a function handle passed
    // by reference, which the library crashes on: among all script functions of the engine
    // after the build of `built`, or `compiled` and its lambdas after a compile of one function.
    bool RefuseHandleByReferenceCalls(const AngelScript::asIScriptModule* built,
                                      AngelScript::asIScriptFunction* compiled = nullptr);
    // Lets go of an engine whose compile was abandoned, without calling it again.
    void Abandon();
    AngelScript::asIScriptFunction* CompileLocalFunction(const char* code, int returnTypeId, const char* sectionName,
                                                         int lineOffset);
    int ExecuteCode(const char* code, void* result, int typeId);
    int ExecuteFunction(AngelScript::asIScriptFunction* function, void* result, int typeId, bool exactType);
    bool RegisterFunctions();
    bool RegisterConfinedFiles();
    bool OnOwnerThread() const;
    // Runs `work` (the library's parser and compiler, which recurse as deep as the script
    // nests) on a helper thread with a large stack while this thread waits.
    void OnLargeStack(const std::function<void()>& work);
    void LogText(int type, const std::string& text) const;

    // Script functions (called as globals on this object).
    void Print(const std::string& text);
    double Rand(double min, double max);
    int System(const std::string& command);
    int SystemWithOutput(const std::string& command, std::string& output);
    bool Exec(const std::string& code);
    bool ExecBytecode(const void* bytecode);
    void* Compile(const std::string& code);
    void* Eval(const std::string& code);
    void* EvalBytecode(const void* bytecode);
    void* CompileEval(const std::string& code);

    static void MessageCallback(const AngelScript::asSMessageInfo* message, void* self);
    static void ExceptionCallback(AngelScript::asIScriptContext* context, void* self);
    static void LineCallback(AngelScript::asIScriptContext* context, void* self);
    // Contexts the library asks for itself (global initialisers, destructors): budgeted runs.
    static AngelScript::asIScriptContext* RequestContext(AngelScript::asIScriptEngine* engine, void* param);
    static void ReturnContext(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* context,
                              void* param);
    void BeginRun();
    // How long the owner's thread waits for the turn of `engine` (CScriptCollectorGate): a run
    // within what is left of its share (and its backstop), waited whole; the close within the
    // wait of its collection, a hold outside runs a little longer.
    static CScriptCollectorGate::SOwnerWait TurnLimit(AngelScript::asIScriptEngine* engine);
    // What the run under way has used of its share: its threads' processor time and its waits.
    std::chrono::nanoseconds RunWork() const;
    // Whether the run under way has used up its share, or passed its wall-clock backstop.
    bool RunOverTime(std::chrono::steady_clock::time_point now);
    void PublishBudgets();
    // Ends a run begun by BeginRun; a run over its budget is logged and `entry` (may be null)
    // is not run again.
    void EndRun(AngelScript::asIScriptFunction* entry);
    bool IsStoppedEntry(AngelScript::asIScriptFunction* entry) const;
    // True (and the run marked over its memory) once a class or template type has more live
    // objects, or a script object or function more handles, than MaxObjectsOfAClass (the
    // variables of `running` read too, when given). `walk`: no container is in the middle of
    // a change, so everything the scripts hold may be read.
    bool TooManyObjects(AngelScript::asIScriptContext* running, bool walk);
    void ReleaseStoppedEntries();
    static int IncludeCallback(const char* include, const char* from, AngelScript::CScriptBuilder* builder,
                               void* self);

    AngelScript::asIScriptEngine* engine = nullptr;
    CScriptCollectorGate* collectorGate = nullptr; // the engine's
    AngelScript::asIScriptContext* context = nullptr;
    AngelScript::asIScriptModule* module = nullptr;
    std::unique_ptr<AngelScript::CScriptBuilder> builder;
    Core::IMessageLog* messageLog = nullptr;
    bool openGLRegistered = false;
    bool graphicsRegistered = false;
    bool guiRegistered = false;
    int anyHandleTypeId = 0;
    int stringTypeId = 0;
    std::mutex randomLock; // script threads may call "rand" too
    Core::CRandomGenerator random;
    std::thread::id ownerThread;
    std::thread::id helperThread; // the thread of OnLargeStack, counted as the owner
    const std::shared_ptr<CLargeStackThreads> largeStacks = CLargeStackThreads::Shared();

    std::chrono::milliseconds timeBudget = DefaultTimeBudget;
    // A run's share of the budget is work (CScriptWorkClock, with its waits); the deadline is
    // its wall-clock backstop.
    CScriptWorkClock workClock;
    std::chrono::nanoseconds runShare{};
    std::chrono::nanoseconds runWorkStart{};
    std::chrono::nanoseconds runWaited{};
    std::chrono::steady_clock::time_point nextTimeCheck;
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point lastRunEnd;
    std::chrono::steady_clock::duration recentUse{}; // work not yet paid back
    std::chrono::steady_clock::time_point nextMemoryCheck;
    int runDepth = 0;
    bool runWithoutTurn = false; // the run under way did not get the turn within its share
    std::atomic<bool> overBudget{false};
    bool overMemory = false;
    bool overObjects = false;
    const char* overObjectsWhat = ""; // what passed MaxObjectsOfAClass
    CScriptReferenceCounts referenceCounts;
    bool moduleCounted = false; // the module's types are in referenceCounts
    bool compileRefused = false;
    // The sections given to the builder since the module was started, as the compile server
    // repeats them; the module's content (0: made anew, else a number no other build had);
    // the key of what a text compiles against, for the server's copy of an engine.
    CScriptCompileRequest pendingBuild;
    std::set<std::string> builtSections; // the builder skips these names: earlier builds had them
    uint64_t moduleSerial = 0;
    CScriptInterfaceKey interfaceKey;
    uint64_t buildCheckTicket = 0; // the server's check of the last build
    AppEngine::CSkinMemoryBudget ownBudget;
    AppEngine::CSkinMemoryBudget* memoryBudget = &ownBudget;
    CScriptMemoryAccount* memoryAccount = nullptr; // the engine's, while there is one
    CScriptMemoryAccount::SCharge memoryCharge;    // what the owner's runs keep
    std::size_t memoryAtRunStart = 0;
    std::ptrdiff_t memoryKept = 0; // net growth over the finished runs
    std::vector<AngelScript::asIScriptFunction*> stoppedEntries; // one reference each
    std::mutex keptCodeLock; // script threads let go of code too
    std::vector<SKeptCode> keptCode;
    std::chrono::steady_clock::duration runTime{}; // work of all runs, to tell a compile's own
    CScriptAllocator::SGuard runGuard;             // one request of a run within the budget

    bool systemCommandAllowed = false;
    static inline std::atomic<bool> systemCommandEnabled{false};

    // Owner-thread copies of the roots, applied to each new engine (script threads read the
    // engine's CScriptFileRoots).
    std::vector<std::string> allowedRoots;
    bool productFoldersAllowed = true;
    bool writesConfined = false;
    std::string writeFolder;
};

} // namespace Velmo::AngelScriptEngine
