/*
 * Manages the lifetime of proxies in scope-owned blocks and registers their script types with
 * AngelScript. Each proxy enters itself in its scope's list when constructed, and script handles
 * count on the scope, so one live handle keeps all its neighbours in memory. Teardown cuts every
 * proxy, runs the destructors, then frees the blocks. Type registration works as a chain in which
 * each type is first registered as its base.
 */
#include "Velmo/AppEngine/Scripting/ASProxyBase.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include <cstdlib>
#include <cstring>

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;
using AngelScriptEngine::TOwnerThreadCount;

CASProxyScope::CASProxyScope(int blockCapacity)
{
    Reset(blockCapacity);
}

CASProxyScope::~CASProxyScope()
{
    FreeBlocks();
}

void CASProxyScope::Release()
{
    if (--refCount > 0)
        return;
    // Must come before the delete, because the scope's destructor frees only raw memory and would
    // skip the proxies' own destructors.
    DestroyProxies();
    delete this;
}

void CASProxyScope::DestroyProxies()
{
    // Disconnect all first: a proxy's disconnection may still reach its neighbours (a
    // collection releases its element scopes), so nothing is destroyed before every proxy
    // is cut.
    for (CASProxyBase* proxy : proxies)
        proxy->Disconnect();
    // Proxies were built by placement new, so the virtual destructor is called by hand and the
    // memory is left to FreeBlocks.
    for (CASProxyBase* proxy : proxies)
        proxy->~CASProxyBase();
    proxies.clear();
}

// Handles stay valid afterwards and the proxies are disconnected again at teardown, so Disconnect
// must bear being called twice.
void CASProxyScope::DisconnectAll()
{
    // By index: a disconnection never adds proxies to its own scope, but stay safe.
    for (std::size_t i = 0; i < proxies.size(); ++i)
        proxies[i]->Disconnect();
}

void CASProxyScope::Reset(int capacity)
{
    // The proxies live in the blocks: they go with them.
    DestroyProxies();
    FreeBlocks();
    blocks.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0);
}

void* CASProxyScope::AddBlock(std::size_t bytes)
{
    // Zero filling makes the handle slots behind a proxy start as null. At least one byte is asked
    // for, since calloc(0) may return null and would look like a failed allocation.
    void* block = std::calloc(1, bytes > 0 ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    blocks.push_back(block);
    return block;
}

void CASProxyScope::FreeBlocks()
{
    for (void* block : blocks)
        std::free(block);
    blocks.clear();
}

CASProxyBase::CASProxyBase(CASProxyScope& owner) : scope(&owner)
{
    owner.proxies.push_back(this);
}

void RaiseScriptException(const char* text)
{
    if (AS::asIScriptContext* context = AS::asGetActiveContext())
        context->SetException(text, true);
}

void RaiseDeadObjectAccess()
{
    RaiseScriptException("Dead object access");
}

namespace
{

CASProxyBase* CastProxy(CASProxyBase* self)
{
    // The returned script handle owns a reference, which the script gives back through Release.
    if (self)
        self->AddRef();
    return self;
}

} // namespace

namespace Detail
{

CDefaultNamespace::CDefaultNamespace(AS::asIScriptEngine* engine, const char* nameSpace) : engine(engine)
{
    const char* current = engine->GetDefaultNamespace();
    // Copied, because the engine's pointer may not outlive the change of namespace below.
    saved = current ? current : "";
    engine->SetDefaultNamespace(nameSpace ? nameSpace : "");
}

CDefaultNamespace::~CDefaultNamespace()
{
    engine->SetDefaultNamespace(saved.c_str());
}

void RegisterCastTo(AS::asIScriptEngine* engine, const char* typeName, const char* ownType)
{
    const std::string declaration = std::string("Ve::") + ownType + "@ opImplCast()";
    engine->RegisterObjectMethod(typeName, declaration.c_str(), AS::asFUNCTION((TOwnerThreadCall<&CastProxy>::Call)),
                                 AS::asCALL_CDECL_OBJLAST);
}

bool RegisterProxyType(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace, const char* ownType,
                       RegisterTypeFunction base, RegisterMethodsFunction methods)
{
    if (!engine)
        return false;
    CDefaultNamespace scope(engine, nameSpace);
    const char* name = typeName ? typeName : ownType;
    // The type must exist before methods can be added. The base gets the resolved name: with a
    // null typeName, "String" reaches RegisterConstString as a named type and so gains casts to
    // ConstString and Object, but none to itself.
    base(engine, name, nameSpace);
    methods(*engine, name);
    if (typeName)
        RegisterCastTo(engine, typeName, ownType);
    return true;
}

} // namespace Detail

bool RegisterObject(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    if (!engine)
        return false;
    Detail::CDefaultNamespace scope(engine, nameSpace);
    const char* name = typeName ? typeName : "Object";
    engine->RegisterObjectType(name, 0, AS::asOBJ_REF);
    engine->RegisterObjectBehaviour(name, AS::asBEHAVE_ADDREF, "void f()",
                                    AS::asFUNCTION((TOwnerThreadCount<&CASProxyBase::AddRef>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectBehaviour(name, AS::asBEHAVE_RELEASE, "void f()",
                                    AS::asFUNCTION((TOwnerThreadCount<&CASProxyBase::Release>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    if (typeName)
        Detail::RegisterCastTo(engine, typeName, "Object");
    return true;
}

} // namespace Velmo::AppEngineAngelScript
