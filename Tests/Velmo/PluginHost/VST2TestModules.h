/*
 * Resolves a test effect's exported functions by symbol name and wraps them in typed calls, so a
 * test can drive the effect and read what it logged while an adapter hosts the same file. The
 * symbol is looked up again on each call; no function pointer is cached. The log and the switches
 * belong to the module, not to this object: constructing one clears the log and turns quiet off,
 * so it has to exist before the calls whose log lines a test wants to count.
 */
#pragma once

// Access to the VST 2 effects built for the tests (Tests/Modules): their paths, their call
// logs and the calls they make to the host as if from their editor or threads. A module is
// held through the loader while a CVST2TestModule lives, so its log survives the adapters.

#include <sstream>
#include <string>
#include <vector>

#include "Platform/VST2/ModuleLoader.h"
#include "Platform/VST2/VST2Interface.h"

namespace Velmo::Tests
{

inline std::string VST2ModulePath(const std::string& name)
{
    return std::string(VELMO_TEST_MODULES_DIR) + "/" + name + ".so";
}

class CVST2TestModule
{
public:
    explicit CVST2TestModule(const std::string& name) : path(VST2ModulePath(name))
    {
        module = Platform::VST2::LoadModule(path.c_str());
        Clear();
        Quiet(false);
    }
    ~CVST2TestModule() { Platform::VST2::FreeModule(module); }
    // The destructor hands the module back to the loader, so a copy would release the same handle
    // twice.
    CVST2TestModule(const CVST2TestModule&) = delete;
    CVST2TestModule& operator=(const CVST2TestModule&) = delete;

    template <class F>
    F Symbol(const char* name) const
    {
        // The cast checks nothing: F has to repeat the exported function's signature exactly.
        return reinterpret_cast<F>(Platform::VST2::GetModuleSymbol(module, name));
    }
    std::string Log() const { return Symbol<const char* (*)()>("VST2TestLog")(); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Log());
        // An empty log gives no lines, and a newline at its end adds no empty last one.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Log lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> result;
        // compare() clips to the line's length, so a line shorter than the prefix is simply
        // unequal; an empty prefix keeps every line.
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                result.push_back(line);
        return result;
    }
    void Clear() const { Symbol<void (*)()>("VST2TestClearLog")(); }
    void Quiet(bool on) const { Symbol<void (*)(int)>("VST2TestSetQuiet")(on ? 1 : 0); }
    void SetTail(int value) const { Symbol<void (*)(int)>("VST2TestSetTail")(value); }
    bool LastTime(Platform::VST2::VstTimeInfo& out) const
    {
        return Symbol<int (*)(Platform::VST2::VstTimeInfo*)>("VST2TestLastTime")(&out) != 0;
    }
    Platform::VST2::VstIntPtr CallHost(int opcode, int index = 0, Platform::VST2::VstIntPtr value = 0,
                                       void* ptr = nullptr, float opt = 0.f) const
    {
        using Fn = Platform::VST2::VstIntPtr (*)(int, int, Platform::VST2::VstIntPtr, void*, float);
        return Symbol<Fn>("VST2TestCallHost")(opcode, index, value, ptr, opt);
    }
    void EditParam(int index, float value) const { Symbol<void (*)(int, float)>("VST2TestEditParam")(index, value); }
    Platform::VST2::VstIntPtr SetChannels(int inputs, int outputs, bool announce) const
    {
        using Fn = Platform::VST2::VstIntPtr (*)(int, int, int);
        return Symbol<Fn>("VST2TestSetChannels")(inputs, outputs, announce ? 1 : 0);
    }
    Platform::VST2::VstIntPtr SendNote(int note, int delta) const
    {
        return Symbol<Platform::VST2::VstIntPtr (*)(int, int)>("VST2TestSendNote")(note, delta);
    }

    std::string path;
    Platform::VST2::ModuleHandle module = nullptr;
};

} // namespace Velmo::Tests
