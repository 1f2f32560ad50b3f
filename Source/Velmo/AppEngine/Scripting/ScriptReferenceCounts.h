#pragma once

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

// The reference counts of the script library that end the process past a million (its
// counters assert): the live objects of one script class or template type (each holds a
// reference to its type), and the handles to one script object or function. The types a
// compiled text declares or uses are listed as it is compiled (one reference each); the
// handles are read where a script keeps them by name: the module's globals and the variables
// of the innermost calls of a running context.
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
    const char* FindExcess(AngelScript::asIScriptModule* module, AngelScript::asIScriptContext* running,
                           int limit) const;

    // What making `copies` copies of the value of `typeId` at `value` (as a container holds
    // it: a handle's address, an object's address) in one library call would take past
    // `limit`, or null: the count of a script object or function it holds a handle to (each
    // handle inside a script object's value is counted `copies` times per handle it holds),
    // the live objects of a script class or template type it makes. Without `value`, only
    // the objects made are counted (default values). Checks run between calls cannot see
    // inside one call, so a container's bulk operations ask this first.
    static const char* ExcessOfCopies(AngelScript::asIScriptEngine* engine, int typeId, const void* value,
                                      unsigned copies, int limit);

private:
    void AddType(AngelScript::asITypeInfo* type, int depth);
    void AddTypeId(AngelScript::asIScriptEngine* engine, int typeId);

    std::vector<AngelScript::asITypeInfo*> types; // one reference each
};

} // namespace Velmo::AngelScriptEngine
