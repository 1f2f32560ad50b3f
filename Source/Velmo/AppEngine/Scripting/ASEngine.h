#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// - a run on the engine's context is aborted after a time budget (default 5 s), with a log
//   line; blocking waits of script threads on that context give up with it;
// - the call stack of every context is limited, so deep recursion ends in a script exception;
// - "file", "filesystem" and "#include" reach only the allowed roots (none until the owner
//   sets them); other paths fail with a script exception;
// - "system" runs only when the user's setting turned it on (SetSystemCommandEnabled, off
//   by default) and the owner allowed it for this engine (SetSystemCommandAllowed; off for
//   a skin that did not come from a file).
// The engine and what is compiled on it belong to the thread that called Create; script
// threads run on contexts of their own and may not use "exec", "eval", "compile" or
// "system" (they raise a script exception there).
class CASEngine
{
public:
    class CASScript;

    CASEngine();
    CASEngine(const CASEngine&) = delete;
    CASEngine& operator=(const CASEngine&) = delete;
    virtual ~CASEngine();

    // One incremental step of garbage collection; nothing without an engine.
    virtual void GarbageCollectStep();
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
    // (other contexts run without one); returns the library's execution state. Runs nest.
    int Run(AngelScript::asIScriptContext* prepared);

    // Time budget of one run on the engine's context; zero or less runs without limit.
    void SetTimeBudget(std::chrono::milliseconds budget) { timeBudget = budget; }
    std::chrono::milliseconds GetTimeBudget() const { return timeBudget; }
    static constexpr std::chrono::milliseconds DefaultTimeBudget{5000};
    // Call frames of one context before "Stack overflow".
    static constexpr unsigned MaxCallStackFrames = 4096;

    // The user's global choice to let skins run "system" (off until the settings turn it on).
    static void SetSystemCommandEnabled(bool enabled) { systemCommandEnabled = enabled; }
    static bool IsSystemCommandEnabled() { return systemCommandEnabled; }
    // The owner's choice for this engine: only skins loaded from files may run "system".
    void SetSystemCommandAllowed(bool allowed) { systemCommandAllowed = allowed; }

    // The folders scripts may reach with "file", "filesystem", "#include" and the bindings
    // that read or write files (ResolveScriptPath). Replaces the earlier list.
    void SetAllowedRoots(const std::vector<std::string>& roots);
    void AddAllowedRoot(const char* root);
    // The absolute, normalized form of `path` (relative paths start at the first root) when
    // it lies in one of the allowed roots (symbolic links resolved); false otherwise.
    bool ResolveAllowedPath(const std::string& path, std::string& resolved) const;
    // The first allowed root, or "".
    std::string GetFirstAllowedRoot() const;

    // The CASEngine that created `engine`, or null.
    static CASEngine* FromEngine(AngelScript::asIScriptEngine* engine);
    // True when `context` is a CASEngine's own context whose run has used up its budget;
    // blocking waits of bindings poll it so that they give up with the run.
    static bool IsOverBudget(AngelScript::asIScriptContext* context);

    // True once the CASEngine that created `engine` was destroyed: script threads still
    // running on it stop at their next loop or wait.
    static bool IsStopped(AngelScript::asIScriptEngine* engine);

    // The command line behind "system": /bin/sh -c with the literal command; standard output
    // and error go to `output` when given. The exit code, 128 + signal number when a signal
    // ended it, or the errno of the step that failed.
    static int RunSystemCommand(const std::string& command, std::string* output);

private:
    class CLogScope;
    friend class CASScript;

    bool EnsureModule();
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
    static int IncludeCallback(const char* include, const char* from, AngelScript::CScriptBuilder* builder,
                               void* self);

    AngelScript::asIScriptEngine* engine = nullptr;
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

    std::chrono::milliseconds timeBudget = DefaultTimeBudget;
    std::chrono::steady_clock::time_point deadline;
    int runDepth = 0;
    unsigned lineCalls = 0;
    std::atomic<bool> overBudget{false};

    bool systemCommandAllowed = false;
    static inline std::atomic<bool> systemCommandEnabled{false};

    mutable std::mutex rootsLock; // file functions of script threads read the roots
    std::vector<std::string> allowedRoots;
};

// For bindings that read or write files (XML files, images): resolves `path` for the script
// engine running the call and raises the script exception "Access denied: path outside the
// allowed folders" when it lies outside the engine's allowed roots (or the engine is not a
// CASEngine's). True with `resolved` set when the path may be used.
bool ResolveScriptPath(AngelScript::asIScriptEngine* engine, const std::string& path, std::string& resolved);

} // namespace Velmo::AngelScriptEngine
