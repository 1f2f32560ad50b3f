#pragma once

// Which proxy a model object gets, and the script type and memory size of each kind.

#include <cstddef>

namespace Velmo::Core
{
class ICommand;
}

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::AppEngineAngelScript
{

// The kind (CASProxyBase::EKind) of the first interface the object answers for, asked in
// the order Param, ConstParam, String, ConstString, Curve, ConstCurve, Surface,
// ConstSurface, Property, ConstProperty, Group, ConstGroup, Action, Collection, Event
// (writable before read-only); 0 (Object) for none and for null.
int ResolveProxyKind(Runtime::IDynamicObject* object);
// "Object", "Param", "ConstParam", ... ; "Object" for any other number.
const char* GetScriptTypeName(int kind);
// Bytes of the proxy object of the kind, where the handle slots of its block start; the
// size of the base proxy for any other number.
int GetProxySize(int kind);

class CASProxyBase;
class CASProxyScope;
class IASScriptObjects;

// What some kinds need besides the model object: groups the engine, collections the block
// count of their element scopes and the engine's two change commands (not owned).
struct SProxyServices
{
    IASScriptObjects* engine = nullptr;
    int blocksPerElement = 0;
    Core::ICommand* changeCommand = nullptr; // items changed
    Core::ICommand* countCommand = nullptr;  // count about to be handled
};

// Builds the proxy of `kind` over `object` at the start of a new block of `scope` with
// `slots` handle slots behind it (at GetProxySize(kind)). An object that does not answer
// for the kind's interface gives a proxy that behaves as disconnected.
CASProxyBase* CreateProxy(CASProxyScope& scope, Runtime::IDynamicObject* object, int kind, std::size_t slots,
                          const SProxyServices& services);

} // namespace Velmo::AppEngineAngelScript
