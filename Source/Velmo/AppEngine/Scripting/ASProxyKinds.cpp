/*
 * Maps a model object to a proxy kind and builds the matching proxy. One table, indexed by kind,
 * supplies the script type name, the interface id to ask for and the proxy's size.
 * ResolveProxyKind walks it to choose a kind, and CreateProxy then queries the object again for
 * that kind's interface and constructs the proxy class in a new block of the scope. The table, the
 * kind enumeration and the switch in CreateProxy have to agree with one another.
 */
#include "Velmo/AppEngine/Scripting/ASProxyKinds.h"

#include "Velmo/AppEngine/Scripting/ASActionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCollectionProxy.h"
#include "Velmo/AppEngine/Scripting/ASCurveProxy.h"
#include "Velmo/AppEngine/Scripting/ASEventProxy.h"
#include "Velmo/AppEngine/Scripting/ASGroupProxy.h"
#include "Velmo/AppEngine/Scripting/ASParamProxy.h"
#include "Velmo/AppEngine/Scripting/ASPropertyProxy.h"
#include "Velmo/AppEngine/Scripting/ASStringProxy.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngineAngelScript
{

namespace Ids = DataModel::InterfaceIds;

namespace
{

// One row per kind. A row's place in the table must equal its enumerator's value, because nothing
// in the row itself names the kind.
struct SProxyKind
{
    const char* scriptType;
    const char* interfaceId; // null for Object
    // Must be the size of the class that CreateProxy builds for the same kind. NewProxy puts the
    // handle slots right after that class, so a different size here would make callers look for
    // them at the wrong offset.
    int size;
};

// Indexed by kind; the resolution order is the kind order.
const SProxyKind proxyKinds[CASProxyBase::KindCount] = {
    {"Object", nullptr, sizeof(CASProxyBase)},
    {"Param", Ids::CaptureParam, sizeof(CASCaptureParamProxy)},
    {"ConstParam", Ids::ConstCaptureParam, sizeof(CASConstCaptureParamProxy)},
    {"String", Ids::CaptureString, sizeof(CASCaptureStringProxy)},
    {"ConstString", Ids::ConstCaptureString, sizeof(CASConstCaptureStringProxy)},
    {"Curve", Ids::CaptureCurve, sizeof(CASCaptureCurveProxy)},
    {"ConstCurve", Ids::ConstCaptureCurve, sizeof(CASConstCaptureCurveProxy)},
    {"Surface", Ids::CaptureSurface, sizeof(CASCaptureSurfaceProxy)},
    {"ConstSurface", Ids::ConstCaptureSurface, sizeof(CASConstCaptureSurfaceProxy)},
    {"Property", Ids::CaptureCustomProperty, sizeof(CASCaptureCustomPropertyProxy)},
    {"ConstProperty", Ids::ConstCaptureCustomProperty, sizeof(CASConstCaptureCustomPropertyProxy)},
    {"Group", Ids::ObjectsGroup, sizeof(CASObjectsGroupProxy)},
    {"ConstGroup", Ids::ConstObjectsGroup, sizeof(CASConstObjectsGroupProxy)},
    {"Action", Ids::ConstAction, sizeof(CASConstActionProxy)},
    {"Collection", Ids::ConstCollection, sizeof(CASCollectionProxy)},
    {"Event", Ids::EventProvider, sizeof(CASEventProviderProxy)},
};

template <class I>
I* QueryKind(Runtime::IDynamicObject* object, int kind)
{
    return object ? static_cast<I*>(object->GetInterface(proxyKinds[kind].interfaceId)) : nullptr;
}

// Kinds that keep the dynamic object: null unless it answers for the kind's interface.
Runtime::IDynamicObject* CheckedKindObject(Runtime::IDynamicObject* object, int kind)
{
    // The interface pointer serves only as a test and the object itself is handed on, since these
    // proxies take the dynamic object in their constructors.
    return object && object->GetInterface(proxyKinds[kind].interfaceId) ? object : nullptr;
}

bool IsProxyKind(int kind)
{
    return kind >= 0 && kind < CASProxyBase::KindCount;
}

} // namespace

int ResolveProxyKind(Runtime::IDynamicObject* object)
{
    if (!object)
        return CASProxyBase::KindObject;
    // Starts at 1 because row 0 has no interface id to ask for. The first answer wins: an object
    // answering for both Curve (5) and ConstCurve (6) gives 5, so scripts get the writable type.
    for (int kind = 1; kind < CASProxyBase::KindCount; ++kind)
        if (object->GetInterface(proxyKinds[kind].interfaceId))
            return kind;
    return CASProxyBase::KindObject;
}

const char* GetScriptTypeName(int kind)
{
    // Numbers outside the table, such as -1 or 16, fall back to row 0 instead of indexing past its
    // ends.
    return IsProxyKind(kind) ? proxyKinds[kind].scriptType : proxyKinds[0].scriptType;
}

int GetProxySize(int kind)
{
    // Uses the same fallback as CreateProxy, which builds a plain base proxy for an unknown kind,
    // so the slot offset still matches. With 3 slots and 8-byte pointers, the block is this size
    // plus 24 bytes.
    return IsProxyKind(kind) ? proxyKinds[kind].size : proxyKinds[0].size;
}

CASProxyBase* CreateProxy(CASProxyScope& scope, Runtime::IDynamicObject* object, int kind, std::size_t slots,
                          const SProxyServices& services)
{
    using K = CASProxyBase;
    // A failed query still builds the proxy, with a null pointer inside. The script type and block
    // layout therefore depend on the kind alone, and the failure shows up only when a script uses
    // the proxy.
    switch (kind)
    {
    case K::KindParam:
        return NewProxy<CASCaptureParamProxy>(scope, slots, QueryKind<DataModel::ICaptureParam>(object, kind));
    case K::KindConstParam:
        return NewProxy<CASConstCaptureParamProxy>(scope, slots,
                                                   QueryKind<DataModel::IConstCaptureParam>(object, kind));
    case K::KindString:
        return NewProxy<CASCaptureStringProxy>(scope, slots, QueryKind<DataModel::ICaptureString>(object, kind));
    case K::KindConstString:
        return NewProxy<CASConstCaptureStringProxy>(scope, slots,
                                                    QueryKind<DataModel::IConstCaptureString>(object, kind));
    case K::KindCurve:
        return NewProxy<CASCaptureCurveProxy>(scope, slots, QueryKind<DataModel::ICaptureCurve>(object, kind));
    case K::KindConstCurve:
        return NewProxy<CASConstCaptureCurveProxy>(scope, slots,
                                                   QueryKind<DataModel::IConstCaptureCurve>(object, kind));
    case K::KindSurface:
        return NewProxy<CASCaptureSurfaceProxy>(scope, slots, QueryKind<DataModel::ICaptureSurface>(object, kind));
    case K::KindConstSurface:
        return NewProxy<CASConstCaptureSurfaceProxy>(scope, slots,
                                                     QueryKind<DataModel::IConstCaptureSurface>(object, kind));
    // Properties and groups receive the checked dynamic object, not an interface pointer as the
    // other kinds with an interface do.
    case K::KindProperty:
        return NewProxy<CASCaptureCustomPropertyProxy>(scope, slots, CheckedKindObject(object, kind));
    case K::KindConstProperty:
        return NewProxy<CASConstCaptureCustomPropertyProxy>(scope, slots, CheckedKindObject(object, kind));
    case K::KindGroup:
        return NewProxy<CASObjectsGroupProxy>(scope, slots, CheckedKindObject(object, kind), services.engine);
    case K::KindConstGroup:
        return NewProxy<CASConstObjectsGroupProxy>(scope, slots, CheckedKindObject(object, kind), services.engine);
    case K::KindAction:
        return NewProxy<CASConstActionProxy>(scope, slots, QueryKind<DataModel::Objects::IConstAction>(object, kind));
    case K::KindCollection:
        // The only kind that uses the block count and the two commands from the services; groups
        // use just the engine.
        return NewProxy<CASCollectionProxy>(scope, slots, QueryKind<DataModel::IConstCollection>(object, kind),
                                            services.blocksPerElement, services.changeCommand,
                                            services.countCommand);
    case K::KindEvent:
        return NewProxy<CASEventProviderProxy>(scope, slots, QueryKind<Core::IEventProvider>(object, kind));
    // Reached for KindObject and for numbers outside the table. The model object is not passed on,
    // so this proxy has nothing to disconnect.
    default:
        return NewProxy<CASProxyBase>(scope, slots);
    }
}

} // namespace Velmo::AppEngineAngelScript
