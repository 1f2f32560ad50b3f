/*
 * Computes a 64-bit key over the declarations an engine offers to scripts: its registered
 * interface and the modules that are not on the caller's list. The registered part is costly to
 * hash, so its result is kept and rebuilt only when the engine pointer or the list from CountsOf
 * differs from the last call. The modules are hashed anew each time. CDeclarationHash folds in
 * names, types and flags in order, so the same declarations registered in another order give
 * another key.
 */
#include "Velmo/AppEngine/Scripting/ScriptInterfaceKey.h"

#include <angelscript.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;

// A hash over texts and numbers a word at a time. Each field opens with a word that says what
// it is (a number, or a text and its length), so no two different runs of fields give one run
// of words; each word is folded in by a step that is one-to-one in the hash, so two runs that
// differ in one word always give different values. Functions and properties are read through
// their parts rather than their declaration texts, which the library formats anew on every
// call: each type a declaration names is formatted once per hash.
class CDeclarationHash
{
public:
    explicit CDeclarationHash(AS::asIScriptEngine* engine) : engine(engine) {}
    void Text(const char* text)
    {
        const std::size_t length = text != nullptr ? std::strlen(text) : 0;
        // The length shares the word with the tag: "abc" opens with the tag plus 3. A null text
        // and an empty one both have length 0 and hash alike.
        Word(TextTag | length);
        for (std::size_t at = 0; at < length; at += 8)
        {
            // Zeroed first, since the last piece may be short: a text of 10 characters gives one
            // full word, then one of 2 characters and six zero bytes. The length folded in before
            // it tells such padding from content.
            uint64_t word = 0;
            std::memcpy(&word, text + at, std::min<std::size_t>(8, length - at));
            Word(word);
        }
    }
    void Number(uint64_t number)
    {
        Word(NumberTag);
        Word(number);
    }
    // A type id by what its declaration says: its handle marks, its namespace and name, and
    // the types of a template instance. Read from the type, not formatted by the library,
    // which fails on some ids (a template's subtype).
    void Type(int typeId)
    {
        auto known = types.find(typeId);
        if (known == types.end())
        {
            // The type gets a hash of its own, so its value does not depend on what was folded in
            // before it and can be kept for the next use.
            CDeclarationHash type(engine);
            // Only the handle marks are taken from the id. The rest of an id depends on the order
            // in which the engine met its types, so the same type could have another id in another
            // run.
            type.Number(static_cast<uint64_t>(static_cast<uint32_t>(typeId) &
                                              (AS::asTYPEID_OBJHANDLE | AS::asTYPEID_HANDLETOCONST)));
            const AS::asITypeInfo* info = engine != nullptr ? engine->GetTypeInfoById(typeId) : nullptr;
            // Primitives have no type info; their ids are fixed by the library, so the id itself
            // can stand for them.
            if (info == nullptr)
                type.Number(static_cast<uint64_t>(static_cast<uint32_t>(typeId)));
            else
            {
                type.Text(info->GetNamespace());
                type.Text(info->GetName());
                type.Number(info->GetFlags());
                // Template arguments are folded in by the same method, so a nested one such as
                // array<array<int>> is followed down to int.
                for (AS::asUINT i = 0; i < info->GetSubTypeCount(); ++i)
                    type.Type(info->GetSubTypeId(i));
            }
            known = types.emplace(typeId, type.Value()).first;
        }
        Number(known->second);
    }
    // Everything of a function's declaration: its kind, names, traits, return type and
    // parameters (type, in/out and const marks, name, default).
    void Function(const AS::asIScriptFunction* function)
    {
        if (function == nullptr)
        {
            // A missing function still leaves its mark. It cannot be taken for a real one, which
            // opens with a number and not a text.
            Text("");
            return;
        }
        Number(static_cast<uint64_t>(function->GetFuncType()));
        Text(function->GetNamespace());
        Text(function->GetObjectName());
        Text(function->GetName());
        const bool traits[] = {function->IsReadOnly(), function->IsPrivate(),  function->IsProtected(),
                               function->IsFinal(),    function->IsOverride(), function->IsShared(),
                               function->IsExplicit(), function->IsProperty()};
        uint64_t bits = 0;
        // The first trait ends up in the highest of eight bits: a function that is only read-only
        // and a property gives 128 + 1 = 129. A new trait or another order changes every key.
        for (const bool trait : traits)
            bits = bits << 1 | (trait ? 1 : 0);
        Number(bits);
        AS::asDWORD flags = 0;
        Type(function->GetReturnTypeId(&flags));
        Number(flags);
        // The count comes ahead of the parameters, so the end of this list cannot be confused with
        // the fields that follow it.
        Number(function->GetParamCount());
        for (AS::asUINT i = 0; i < function->GetParamCount(); ++i)
        {
            int typeId = 0;
            const char* name = nullptr;
            const char* defaultArg = nullptr;
            // Cleared for each parameter, so the marks of the one before cannot carry over.
            flags = 0;
            function->GetParam(i, &typeId, &flags, &name, &defaultArg);
            Type(typeId);
            Number(flags);
            Text(name);
            Text(defaultArg);
        }
    }
    uint64_t Value() const { return value; }

private:
    static constexpr uint64_t NumberTag = 0x6e756d6265720000ull;
    static constexpr uint64_t TextTag = 0x7465787400000000ull; // a text's length is far below 2^32
    void Word(uint64_t word)
    {
        value ^= word;
        value *= 0x9e3779b97f4a7c15ull; // odd: one-to-one
        value ^= value >> 29;           // one-to-one too, and carries high bits down
    }
    uint64_t value = 14695981039346656037ull;
    AS::asIScriptEngine* engine;
    // Keyed by type id, which has a meaning within one engine only; the map lives no longer than
    // the hash.
    std::unordered_map<int, uint64_t> types;
};

// A cheap summary that tells whether the registered interface has to be hashed again. The first
// six entries count the engine's own lists, the next four are sums over all object types, and the
// engine properties follow. A method added to an existing type leaves the number of types as it
// was but raises entry 6.
std::vector<uint64_t> CountsOf(AS::asIScriptEngine* engine)
{
    std::vector<uint64_t> counts{engine->GetObjectTypeCount(), engine->GetGlobalFunctionCount(),
                                 engine->GetGlobalPropertyCount(), engine->GetEnumCount(),
                                 engine->GetFuncdefCount(),        engine->GetTypedefCount(),
                                 0,                                0,
                                 0,                                0};
    for (AS::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetObjectTypeByIndex(i);
        counts[6] += type->GetMethodCount();
        counts[7] += type->GetPropertyCount();
        counts[8] += type->GetBehaviourCount();
        counts[9] += type->GetFactoryCount() + type->GetChildFuncdefCount();
    }
    // With the property values in the list, a changed engine setting also makes the key's owner
    // rebuild its interface hash.
    for (int property = 0; property < AS::asEP_LAST_PROPERTY; ++property)
        counts.push_back(engine->GetEngineProperty(static_cast<AS::asEEngineProp>(property)));
    return counts;
}

void HashType(CDeclarationHash& hash, const AS::asITypeInfo* type)
{
    hash.Text(type->GetNamespace());
    hash.Text(type->GetName());
    hash.Number(type->GetFlags());
    // Size, and the property offsets below, are part of the key because a type can keep its
    // declarations and still change its layout.
    hash.Number(type->GetSize());
    // With false the library gives the method that really implements the entry, not the stub used
    // for virtual calls.
    for (AS::asUINT i = 0; i < type->GetMethodCount(); ++i)
        hash.Function(type->GetMethodByIndex(i, false));
    for (AS::asUINT i = 0; i < type->GetPropertyCount(); ++i)
    {
        const char* name = nullptr;
        int typeId = 0;
        bool isPrivate = false;
        bool isProtected = false;
        int offset = 0;
        bool isReference = false;
        AS::asDWORD accessMask = 0;
        type->GetProperty(i, &name, &typeId, &isPrivate, &isProtected, &offset, &isReference, &accessMask);
        hash.Text(name);
        hash.Type(typeId);
        // Three marks in one number: a private property held by reference gives 1 + 4 = 5.
        hash.Number((isPrivate ? 1u : 0u) | (isProtected ? 2u : 0u) | (isReference ? 4u : 0u));
        hash.Number(static_cast<uint64_t>(static_cast<int64_t>(offset)));
        hash.Number(accessMask);
    }
    for (AS::asUINT i = 0; i < type->GetBehaviourCount(); ++i)
    {
        AS::asEBehaviours behaviour{};
        hash.Function(type->GetBehaviourByIndex(i, &behaviour));
        // The kind is needed beside the function, as different behaviours can share one signature:
        // add-reference and release are both "void f()".
        hash.Number(static_cast<uint64_t>(behaviour));
    }
    for (AS::asUINT i = 0; i < type->GetFactoryCount(); ++i)
        hash.Function(type->GetFactoryByIndex(i));
    // A funcdef is a type; its signature is the function that carries the return type and
    // parameters.
    for (AS::asUINT i = 0; i < type->GetChildFuncdefCount(); ++i)
        hash.Function(type->GetChildFuncdef(i)->GetFuncdefSignature());
}

uint64_t InterfaceHash(AS::asIScriptEngine* engine)
{
    CDeclarationHash hash(engine);
    for (AS::asUINT i = 0; i < engine->GetObjectTypeCount(); ++i)
        HashType(hash, engine->GetObjectTypeByIndex(i));
    for (AS::asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i)
        hash.Function(engine->GetGlobalFunctionByIndex(i));
    for (AS::asUINT i = 0; i < engine->GetGlobalPropertyCount(); ++i)
    {
        const char* name = nullptr;
        const char* nameSpace = nullptr;
        int typeId = 0;
        bool isConst = false;
        engine->GetGlobalPropertyByIndex(i, &name, &nameSpace, &typeId, &isConst);
        hash.Text(nameSpace);
        hash.Text(name);
        hash.Type(typeId);
        hash.Number(isConst ? 1 : 0);
    }
    for (AS::asUINT i = 0; i < engine->GetEnumCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetEnumByIndex(i);
        hash.Text(type->GetNamespace());
        hash.Text(type->GetName());
        for (AS::asUINT v = 0; v < type->GetEnumValueCount(); ++v)
        {
            int value = 0;
            // The call that returns the name also fills in the value, so it has to come before the
            // value is hashed.
            hash.Text(type->GetEnumValueByIndex(v, &value));
            hash.Number(static_cast<uint64_t>(static_cast<int64_t>(value)));
        }
    }
    for (AS::asUINT i = 0; i < engine->GetFuncdefCount(); ++i)
        hash.Function(engine->GetFuncdefByIndex(i)->GetFuncdefSignature());
    for (AS::asUINT i = 0; i < engine->GetTypedefCount(); ++i)
    {
        const AS::asITypeInfo* type = engine->GetTypedefByIndex(i);
        hash.Text(type->GetNamespace());
        hash.Text(type->GetName());
        // Folds in the type the alias stands for, so pointing a typedef at another type changes
        // the key under the same name.
        hash.Type(type->GetTypedefTypeId());
    }
    return hash.Value();
}
} // namespace

// Gives the key for the engine as it is now. Modules named in ownModules are left out, so
// compiling or dropping them does not change the result.
uint64_t CScriptInterfaceKey::Of(AS::asIScriptEngine* of, const std::vector<std::string>& ownModules)
{
    std::vector<uint64_t> now = CountsOf(of);
    // Both tests are needed: two engines can have equal counts and still declare different things.
    if (of != engine || now != counts)
    {
        engine = of;
        // Moved only after the comparison, and stored together with the engine and the hash so
        // that the three describe the same state.
        counts = std::move(now);
        interfaceHash = InterfaceHash(of);
    }
    CDeclarationHash hash(of);
    // The kept hash enters as a single number, so a call with unchanged counts pays only for the
    // modules.
    hash.Number(interfaceHash);
    for (AS::asUINT i = 0; i < of->GetModuleCount(); ++i)
    {
        const AS::asIScriptModule* module = of->GetModuleByIndex(i);
        const char* name = module->GetName();
        // A module without a name is looked up as "", so it is skipped when the list holds an
        // empty name.
        if (std::find(ownModules.begin(), ownModules.end(), std::string(name != nullptr ? name : "")) !=
            ownModules.end())
            continue;
        hash.Text(name);
        for (AS::asUINT f = 0; f < module->GetFunctionCount(); ++f)
            hash.Function(module->GetFunctionByIndex(f));
        // True asks for the namespace in the text, so globals of the same name in two namespaces
        // stay apart.
        for (AS::asUINT g = 0; g < module->GetGlobalVarCount(); ++g)
            hash.Text(module->GetGlobalVarDeclaration(g, true));
        for (AS::asUINT t = 0; t < module->GetObjectTypeCount(); ++t)
            HashType(hash, module->GetObjectTypeByIndex(t));
        hash.Number(module->GetEnumCount());
        hash.Number(module->GetTypedefCount());
        for (AS::asUINT f = 0; f < module->GetImportedFunctionCount(); ++f)
            hash.Text(module->GetImportedFunctionDeclaration(f));
    }
    return hash.Value();
}

} // namespace Velmo::AngelScriptEngine
