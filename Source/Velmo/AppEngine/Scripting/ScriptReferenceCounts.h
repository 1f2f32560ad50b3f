#pragma once

#include <chrono>
#include <vector>

namespace AngelScript
{
class asIScriptContext;
class asIScriptEngine;
class asIScriptFunction;
class asIScriptModule;
class asITypeInfo;
} // namespace AngelScript

namespace Velmo::AngelScriptEngine
{

// Stops the run of `running` whose call was refused; `what` names the count ("handles to
// one object", ...). "Out of memory" is raised right after.
using ReferenceRefusalHandler = void (*)(AngelScript::asIScriptContext* running, const char* what);

// The reference counts of the script library that end the process past a million (its
// counters assert, unless this process's own counters run in place of the library's, see
// TakePassed): the live objects of one script class or template type (each holds a
// reference to its type), the handles to one script object or function, and the engine's own
// (each "ref" holding a handle takes one). The types a compiled text declares or uses are
// listed as it is compiled (one reference each), and so are those of the objects a walk over
// what the scripts hold meets; the handles are read where a script keeps them by name (the
// module's globals, the variables of the innermost calls of a running context) at every
// check, and wherever they are held (inside objects and containers, however deep) by that
// walk, which is spaced by its own cost.
class CScriptReferenceCounts
{
public:
    CScriptReferenceCounts() = default;
    CScriptReferenceCounts(const CScriptReferenceCounts&) = delete;
    CScriptReferenceCounts& operator=(const CScriptReferenceCounts&) = delete;

    // The types of a built module: its classes and the types of their members, its globals
    // and its functions' parameters, return values and variables (template types with the
    // types they are made of).
    void AddModule(AngelScript::asIScriptModule* module);
    // The types of one function compiled on its own.
    void AddFunction(AngelScript::asIScriptFunction* function);
    // Drops the list, giving the references back when the engine may still be called.
    void Clear(bool engineUsable);

    // What passed `limit` ("objects of one class", "handles to one object", ...), or null.
    // The owner's thread.
    // `walk`: no container is in the middle of a change (a script stopped at a line of its
    // outermost call, or a run that ended), so the walk may read them, when it is due.
    // `walkNow`: the walk is made even when its spacing has not passed.
    const char* FindExcess(AngelScript::asIScriptModule* module, AngelScript::asIScriptContext* running, int limit,
                           bool walk, bool walkNow = false);

    // A script thread's run on `engine` begins or ends: no walk reads the scripts' containers
    // while one runs (it may change them).
    static void NoteThreadRun(AngelScript::asIScriptEngine* engine, bool begins);

    // True once (the note is taken) when one of the library's counters passed the call limit
    // of `engine` in a script run on `running` since the last call for it. The process's own
    // counters run in place of the library's asserting ones (so no count, however fast it
    // grows, ends the process) and note each increment past the limit for the context that
    // made it. Cheap enough for the checks every few milliseconds; any thread.
    static bool TakePassed(AngelScript::asIScriptEngine* engine, AngelScript::asIScriptContext* running);
    // The library's counters are the process's own (see TakePassed): a check walks what the
    // scripts hold only to name a count that passed. Read once.
    static bool CountersAreOwn();

    // What making `copies` copies of the value of `typeId` at `value` (as a container holds
    // it: a handle's address, an object's address) in one library call would take past
    // `limit`, or null: the count of a script object or function it holds a handle to (each
    // handle inside a script object's value is counted `copies` times per handle it holds),
    // the live objects of a script class or template type it makes. Without `value`, only
    // the objects made are counted (default values). Checks run between calls cannot see
    // inside one call, so a container's bulk operations ask this first.
    static const char* ExcessOfCopies(AngelScript::asIScriptEngine* engine, int typeId, const void* value,
                                      unsigned copies, int limit);

    // The limit the containers' calls of `engine` check the references they would add
    // against, and who is told of a refusal (may be null). Kept with the engine.
    static void SetCallLimit(AngelScript::asIScriptEngine* engine, int limit, ReferenceRefusalHandler refused);
    // The engine's call limit; 0 when none is set (nothing is refused).
    static int CallLimit(AngelScript::asIScriptEngine* engine);
    // Tells the handler of `engine` that a call passed its limit on `what`, and raises
    // "Out of memory" in the running context; true.
    static bool Refuse(AngelScript::asIScriptEngine* engine, const char* what);
    // True (and the run told to stop) when `copies` copies of the value of `typeId` at
    // `value` (see ExcessOfCopies) in one call would pass the engine's call limit.
    static bool RefuseCopies(AngelScript::asIScriptEngine* engine, int typeId, const void* value, unsigned copies);
    // True (and the run told to stop) when a value already made, held by a container, holds
    // what passes the engine's call limit (about: a value holding n handles to one object is
    // refused from n - 1 under it). For what is made in bounded steps, checked after each.
    static bool RefuseHeld(AngelScript::asIScriptEngine* engine, int typeId, const void* value);

private:
    void AddType(AngelScript::asITypeInfo* type, int depth);
    void AddTypeId(AngelScript::asIScriptEngine* engine, int typeId);
    const char* WalkHeld(AngelScript::asIScriptModule* module, AngelScript::asIScriptContext* running, int limit,
                         bool walkNow);

    std::vector<AngelScript::asITypeInfo*> types; // one reference each
    std::chrono::steady_clock::time_point nextWalk{};
};

} // namespace Velmo::AngelScriptEngine
