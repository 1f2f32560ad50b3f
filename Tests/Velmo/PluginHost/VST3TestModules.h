/*
 * Opens a test plug-in with dlopen and drives it through the plain functions it exports: switches
 * that change its behaviour, a text log of its calls, and counters. Constructing a CVST3TestModule
 * puts the switches and log into a known state, and each helper then looks its function up by
 * name. Switches and log live in the loaded module, not in the object, so the host's own load of
 * the same path shares them. A test therefore creates the object first, sets switches, lets the
 * host load the plug-in, and reads the log.
 */
#pragma once

// Access to the VST 3 plug-ins built for the tests (Tests/Modules): their paths, call logs
// and switches. A module is opened here with RTLD_NODELETE, outside the host's load-count
// table, so that its log outlives the host's last load while the host still sees its own
// first and last loads (and runs "InitDll" and "ExitDll" by them).

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/VST3/VST3Interface.h"

namespace Velmo::Tests
{

inline std::string VST3ModulePath(const std::string& name)
{
    return std::string(VELMO_TEST_MODULES_DIR) + "/" + name + ".vst3";
}

// Test plug-in class ids.
constexpr Steinberg::TUIDValue VST3EffectClass = Steinberg::MakeTUID("{A1B2C3D4-0001-4000-8000-000000000001}");
constexpr Steinberg::TUIDValue VST3SingleClass = Steinberg::MakeTUID("{A1B2C3D4-0003-4000-8000-000000000003}");
constexpr Steinberg::TUIDValue VST3AlphaClass = Steinberg::MakeTUID("{A1B2C3D4-0011-4000-8000-000000000011}");
constexpr Steinberg::TUIDValue VST3BetaClass = Steinberg::MakeTUID("{A1B2C3D4-0012-4000-8000-000000000012}");

// Owns one dlopen reference. A second object for the same path would reset the switches and log
// that the first one sees.
class CVST3TestModule
{
public:
    // `pathOrName`: an absolute path, or the name of a built test module. Resets the
    // module's switches and log.
    explicit CVST3TestModule(const std::string& pathOrName)
        : path(pathOrName[0] == '/' ? pathOrName : VST3ModulePath(pathOrName))
    {
        // RTLD_LOCAL keeps the equally named exports of several loaded copies apart; lookups go
        // through this handle.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return;
        // The module stays mapped between tests, so a switch set by an earlier test would still
        // hold here. Event inputs go back to 1, the others to 0.
        Call<void (*)(int)>("VST3TestSetAcceptMode", 0);
        Call<void (*)(int)>("VST3TestSetLatency", 0);
        Call<void (*)(unsigned)>("VST3TestSetTail", 0u);
        Call<void (*)(int)>("VST3TestSetSideChain", 0);
        Call<void (*)(int)>("VST3TestSetEventInputs", 1);
        Call<void (*)(int)>("VST3TestSetEcho", 0);
        Call<void (*)(int)>("VST3TestSetNoBypassParam", 0);
        Call<void (*)(int, int)>("VST3TestSetLooseController", 0, 0);
        Call<void (*)(int, int)>("VST3TestSetStateFailures", 0, 0);
        Call<void (*)(int)>("VST3TestSetQuiet", 0);
        Call<void (*)(int)>("VST3TestSetView", 0);
        Clear();
    }
    ~CVST3TestModule()
    {
        // This gives back the reference only: RTLD_NODELETE keeps the code and the log in memory.
        if (handle)
            dlclose(handle);
    }
    // A copy would close the same handle twice.
    CVST3TestModule(const CVST3TestModule&) = delete;
    CVST3TestModule& operator=(const CVST3TestModule&) = delete;

    bool IsOpen() const { return handle != nullptr; }
    template <class F>
    F Symbol(const char* name) const
    {
        // Gives null for a name the module does not export. F must match the exported signature,
        // since nothing checks the cast.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    template <class F, class... A>
    void Call(const char* name, A... args) const
    {
        // A missing export is skipped silently, so the constructor's resets also work on modules
        // without some of the switches.
        if (F function = Symbol<F>(name))
            function(args...);
    }
    // Calls the export without a null check, so the module must be open and export it. The
    // returned string is a copy that a later Clear leaves alone.
    std::string Log() const { return Symbol<const char* (*)()>("VST3TestLog")(); }
    std::vector<std::string> Lines(const std::string& prefix = "") const
    {
        std::vector<std::string> result;
        std::istringstream in(Log());
        // Matches at the start of a line only: "view.onSize" takes "view.onSize 800 600", and an
        // empty prefix takes every line.
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, prefix.size(), prefix) == 0)
                result.push_back(line);
        return result;
    }
    size_t Count(const std::string& prefix) const { return Lines(prefix).size(); }
    void Clear() const { Call<void (*)()>("VST3TestClearLog"); }
    void Quiet(bool on) const { Call<void (*)(int)>("VST3TestSetQuiet", on ? 1 : 0); }
    void SetAcceptMode(int mode) const { Call<void (*)(int)>("VST3TestSetAcceptMode", mode); }
    void SetLatency(int samples) const { Call<void (*)(int)>("VST3TestSetLatency", samples); }
    void SetTail(unsigned samples) const { Call<void (*)(unsigned)>("VST3TestSetTail", samples); }
    void SetSideChain(bool on) const { Call<void (*)(int)>("VST3TestSetSideChain", on ? 1 : 0); }
    void SetEventInputs(int count) const { Call<void (*)(int)>("VST3TestSetEventInputs", count); }
    void SetEcho(bool on) const { Call<void (*)(int)>("VST3TestSetEcho", on ? 1 : 0); }
    void SetLooseController(bool unconnected, bool noClassId) const
    {
        Call<void (*)(int, int)>("VST3TestSetLooseController", unconnected ? 1 : 0, noClassId ? 1 : 0);
    }
    void SetNoBypassParam(bool on) const { Call<void (*)(int)>("VST3TestSetNoBypassParam", on ? 1 : 0); }
    void SetStateFailures(bool get, bool set) const
    {
        Call<void (*)(int, int)>("VST3TestSetStateFailures", get ? 1 : 0, set ? 1 : 0);
    }
    void SetOutputParam(int id, double value, int offset) const
    {
        Call<void (*)(int, double, int)>("VST3TestSetOutputParam", id, value, offset);
    }
    bool LastContext(Steinberg::Vst::ProcessContext& out) const
    {
        return Symbol<int (*)(Steinberg::Vst::ProcessContext*)>("VST3TestLastContext")(&out) != 0;
    }
    int InitializeCount() const { return Symbol<int (*)()>("VST3TestInitializeCount")(); }
    int TerminateCount() const { return Symbol<int (*)()>("VST3TestTerminateCount")(); }
    void Edit(unsigned id, double value) const { Call<void (*)(unsigned, double)>("VST3TestEdit", id, value); }
    size_t LastSetThread() const { return Symbol<size_t (*)()>("VST3TestLastSetThread")(); }

    std::string path;
    void* handle = nullptr;
};

} // namespace Velmo::Tests
