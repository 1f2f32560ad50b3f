#pragma once

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AngelScriptEngine
{

// The script engine as the skin parser uses it for build-time scripts: started afresh per
// parse run, fed script files, built, and asked to evaluate expressions to text. Errors go
// to the given logs. One thread at a time.
//
// This build has no script engine yet: every request that needs one fails with
// NotAvailableText in the log; starting and stopping succeed.
class CASEngine
{
public:
    static constexpr const char NotAvailableText[] = "Build-time scripts are not available in this build";

    CASEngine() = default;
    CASEngine(const CASEngine&) = delete;
    CASEngine& operator=(const CASEngine&) = delete;
    ~CASEngine() { Destroy(); }

    // Drops any earlier state and starts a new engine whose messages go to `log`.
    bool Create(Core::IMessageLog* log, bool automaticGarbageCollection, bool justInTimeCompiler);
    // Adds the script file to the module being built.
    bool AddScriptFile(const char* path, Core::IMessageLog* log);
    bool BuildModule(Core::IMessageLog* log);
    // The value of `expression` as an array-new text in `out` (null on failure).
    bool EvaluateToString(const char* expression, char*& out, Core::IMessageLog* log);
    // Releases the engine; Create may start it again.
    void Destroy();
    bool IsStarted() const { return started; }

private:
    bool started = false;
};

} // namespace Velmo::AngelScriptEngine
