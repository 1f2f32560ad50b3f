#pragma once

// The script objects of model objects: a proxy is a small object that scripts know as a
// reference type of the namespace "Ve"; it forwards script operations to one model object.
// Proxies live in blocks of memory owned by a scope, whose one reference count stands for
// every script reference to any of its proxies.
//
// Threads: scopes and proxies take no locks and their reference counts are plain integers.
// They belong to the thread of the app script engine that built them: building, script
// calls that use them, the model events that reach them, disconnecting and every reference
// (script handles included) happen on that thread only. Code that runs scripts on other
// threads must not hand them proxies or let them keep handles to proxies.

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AppEngineAngelScript
{

class CASProxyBase;

// Owns a set of proxies and the memory blocks they live in. Created with a count of 1
// (the creator's reference); the last Release disconnects and destroys every proxy, frees
// the blocks and the scope itself. Always created with new. Scripts may keep handles past
// the owner's release: call DisconnectAll before the model objects go.
class CASProxyScope
{
public:
    // Reserves room for `blockCapacity` blocks.
    explicit CASProxyScope(int blockCapacity);
    CASProxyScope(const CASProxyScope&) = delete;
    CASProxyScope& operator=(const CASProxyScope&) = delete;

    void AddRef() { ++refCount; }
    void Release();
    int GetRefCount() const { return refCount; }

    // Cuts every proxy from its model object; proxies, blocks and the count stay.
    void DisconnectAll();
    // Frees every block and reserves `capacity` entries; proxies built in the blocks are
    // disconnected and destroyed first.
    void Reset(int capacity);
    // A new zero-filled block of `bytes` bytes owned by the scope.
    void* AddBlock(std::size_t bytes);
    std::size_t GetBlockCount() const { return blocks.size(); }
    std::size_t GetProxyCount() const { return proxies.size(); }

    // The script object at the top of the scope (the engine's array of globals, or the
    // script object of a collection element); not owned.
    void* GetRoot() const { return root; }
    void SetRoot(void* object) { root = object; }
    bool IsInitialized() const { return initialized; }
    void SetInitialized(bool value) { initialized = value; }

private:
    friend class CASProxyBase;
    ~CASProxyScope();
    void DestroyProxies();
    void FreeBlocks();

    std::vector<CASProxyBase*> proxies; // creation order
    int refCount = 1;
    std::vector<void*> blocks;
    void* root = nullptr;
    bool initialized = false;
};

// Base of every proxy, and the proxy of kind Object. Constructed in a block of its scope
// (see NewProxy); never deleted on its own: its scope runs the destructor and frees the
// memory.
class CASProxyBase
{
public:
    enum EKind
    {
        KindObject = 0,
        KindParam = 1,
        KindConstParam = 2,
        KindString = 3,
        KindConstString = 4,
        KindCurve = 5,
        KindConstCurve = 6,
        KindSurface = 7,
        KindConstSurface = 8,
        KindProperty = 9,
        KindConstProperty = 10,
        KindGroup = 11,
        KindConstGroup = 12,
        KindAction = 13,
        KindCollection = 14,
        KindEvent = 15,
        KindCount = 16,
    };

    explicit CASProxyBase(CASProxyScope& scope);
    CASProxyBase(const CASProxyBase&) = delete;
    CASProxyBase& operator=(const CASProxyBase&) = delete;

    // Drops the pointers to the model object and the listeners on it.
    virtual void Disconnect() {}
    virtual ~CASProxyBase() = default;

    int GetKind() const { return kind; }
    // Script references count on the scope.
    void AddRef() { scope->AddRef(); }
    void Release() { scope->Release(); }

protected:
    int kind = KindObject;
    CASProxyScope* scope;
};

// Constructs a proxy of class P at the start of a new zero-filled block of `scope`, followed
// by `slots` object pointers (the handles of the node's sub-objects).
template <class P, class... Args>
P* NewProxy(CASProxyScope& scope, std::size_t slots, Args&&... args)
{
    void* block = scope.AddBlock(sizeof(P) + slots * sizeof(void*));
    return new (block) P(scope, std::forward<Args>(args)...);
}

// Raises "Dead object access" on the running script context (catchable); without one,
// nothing happens.
void RaiseDeadObjectAccess();
// Raises a catchable script exception with `text` when a script is running.
void RaiseScriptException(const char* text);

// Registers the reference type (`typeName`, or "Object") with its reference behaviours in
// `nameSpace`; a derived type also gets "Ve::Object@ opImplCast()". False only for a null
// engine.
bool RegisterObject(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

namespace Detail
{
// Sets the engine's default namespace for the life of the object and restores it after.
class CDefaultNamespace
{
public:
    CDefaultNamespace(AngelScript::asIScriptEngine* engine, const char* nameSpace);
    ~CDefaultNamespace();
    CDefaultNamespace(const CDefaultNamespace&) = delete;
    CDefaultNamespace& operator=(const CDefaultNamespace&) = delete;

private:
    AngelScript::asIScriptEngine* engine;
    std::string saved;
};

// Registers "Ve::<ownType>@ opImplCast()" on `typeName`: the same proxy, one more
// reference on its scope.
void RegisterCastTo(AngelScript::asIScriptEngine* engine, const char* typeName, const char* ownType);

using RegisterTypeFunction = bool (*)(AngelScript::asIScriptEngine* engine, const char* typeName,
                                      const char* nameSpace);
using RegisterMethodsFunction = void (*)(AngelScript::asIScriptEngine& engine, const char* typeName);

// One proxy type's registration in `nameSpace`: `typeName` (or `ownType`) is first registered
// as the type it derives from by `base`, then gets its own methods, and a named type the
// cast to `ownType`. False only for a null engine.
bool RegisterProxyType(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace,
                       const char* ownType, RegisterTypeFunction base, RegisterMethodsFunction methods);
} // namespace Detail

} // namespace Velmo::AppEngineAngelScript
