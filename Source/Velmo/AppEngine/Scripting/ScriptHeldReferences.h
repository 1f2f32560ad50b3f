#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// One walk over what a skin's scripts hold: from the module's globals and every call level of
// a running context, through script objects, arrays, dictionaries, "any", "ref" and delegates,
// however deep. It reads each count the library asserts on that a handle met adds to (a
// script object's, a function's), and lists the types of the objects it met (each holds a
// reference to its type). The walk reads containers in place: the owner's thread only, while
// no other thread runs scripts of the engine. Not copyable; one walk per object.
class CScriptHeldReferences
{
public:
    CScriptHeldReferences(AngelScript::asIScriptEngine* engine, int limit);
    CScriptHeldReferences(const CScriptHeldReferences&) = delete;
    CScriptHeldReferences& operator=(const CScriptHeldReferences&) = delete;

    void WalkModule(AngelScript::asIScriptModule* module);
    void WalkContext(AngelScript::asIScriptContext* running);

    // What passed the limit ("handles to one object", "handles to one function"), or null.
    const char* Excess() const { return excess; }
    // The script classes and template types of the objects met, once each (no reference held).
    const std::vector<AngelScript::asITypeInfo*>& TypesMet() const { return typesMet; }

private:
    // A variable, member, element or value of `typeId` at `address` (the handle's address, or
    // the object's for one held by value), as the library hands them out.
    void Visit(int typeId, void* address);
    // An object reached by a handle or held by value: its count, then its content (once).
    void Reach(AngelScript::asITypeInfo* type, void* object);
    void ReachFunction(AngelScript::asIScriptFunction* function);
    // An object whose references are 1 is held only where it was just met, so it cannot be met
    // again: only shared objects are remembered.
    bool FirstMeeting(const void* object, int references);
    void NoteType(AngelScript::asITypeInfo* type);
    void Drain();
    void ReadContent(AngelScript::asITypeInfo* type, void* object);
    void ReadArray(void* array);
    void ReadAny(const void* any);
    // The members of a script class that may hold counted objects, read once per walk.
    struct SMember
    {
        unsigned index;
        AngelScript::asITypeInfo* type;
        bool handle;
    };
    const std::vector<SMember>& MembersOf(AngelScript::asITypeInfo* type);

    AngelScript::asIScriptEngine* engine;
    int limit;
    const char* excess = nullptr;
    const void* lastCounted = nullptr; // runs of handles to one object are read once
    std::unordered_set<const void*> met;
    std::unordered_set<const AngelScript::asITypeInfo*> typesSeen;
    std::unordered_map<AngelScript::asITypeInfo*, std::vector<SMember>> members;
    std::vector<AngelScript::asITypeInfo*> typesMet;
    // Objects whose content is still to read: a list instead of recursion, for chains of any length.
    std::vector<std::pair<AngelScript::asITypeInfo*, void*>> pending;
};

} // namespace Velmo::AngelScriptEngine
