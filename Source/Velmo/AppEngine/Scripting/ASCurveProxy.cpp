/*
 * Lets scripts evaluate model curves and surfaces like functions and assign new functions to the
 * writable ones. Each writable proxy extends its read-only counterpart and keeps a second pointer
 * to the same model object: evaluation uses the read view, assignment the write view.
 * Disconnecting clears the pointers, after which calls and assignments raise a dead object error.
 * The four Register functions bind these methods to script types.
 */
#include "Velmo/AppEngine/Scripting/ASCurveProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Function.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

CASConstCaptureCurveProxy::CASConstCaptureCurveProxy(CASProxyScope& scope, DataModel::IConstCaptureCurve* curve)
    : CASProxyBase(scope), readView(curve)
{
    kind = KindConstCurve;
}

double CASConstCaptureCurveProxy::Call(double x) const
{
    // The 0.0 only satisfies the return type; the raised exception is what reports the failure.
    if (!readView)
    {
        RaiseDeadObjectAccess();
        return 0.0;
    }
    // The function is fetched anew on each call, so a script sees the curve the model holds at
    // that moment.
    const Math::IBaseFunction& function = readView->GetValue();
    return function.Evaluate(x);
}

CASCaptureCurveProxy::CASCaptureCurveProxy(CASProxyScope& scope, DataModel::ICaptureCurve* curve)
    : CASConstCaptureCurveProxy(scope, curve), writeView(curve)
{
    // Replaces the kind the base constructor has just set, so this line has to stay in the derived
    // constructor's body.
    kind = KindCurve;
}

// Both views point to the same model object, so both have to be cleared; a write view left behind
// would let Assign reach it after the disconnection.
void CASCaptureCurveProxy::Disconnect()
{
    CASConstCaptureCurveProxy::Disconnect();
    writeView = nullptr;
}

// Either side can be dead: this proxy without a write view, or the other without a function. Both
// raise the same error and leave the model unchanged. The proxy is returned in either case, as
// opAssign is declared to return a reference.
CASCaptureCurveProxy& CASCaptureCurveProxy::Assign(const CASConstCaptureCurveProxy& other)
{
    const Math::IFunction* function = other.GetFunction();
    if (!writeView || !function)
        RaiseDeadObjectAccess();
    else
        writeView->SetValue(*function);
    return *this;
}

CASConstCaptureSurfaceProxy::CASConstCaptureSurfaceProxy(CASProxyScope& scope,
                                                         DataModel::IConstCaptureSurface* surface)
    : CASProxyBase(scope), readView(surface)
{
    kind = KindConstSurface;
}

// Same scheme as the curve's Call, with two arguments.
double CASConstCaptureSurfaceProxy::Call(double x, double y) const
{
    if (!readView)
    {
        RaiseDeadObjectAccess();
        return 0.0;
    }
    return readView->GetValue().Evaluate(x, y);
}

CASCaptureSurfaceProxy::CASCaptureSurfaceProxy(CASProxyScope& scope, DataModel::ICaptureSurface* surface)
    : CASConstCaptureSurfaceProxy(scope, surface), writeView(surface)
{
    kind = KindSurface;
}

void CASCaptureSurfaceProxy::Disconnect()
{
    CASConstCaptureSurfaceProxy::Disconnect();
    writeView = nullptr;
}

// Follows the curve's Assign: the target's write view and the source's function are both needed
// before the model is touched.
CASCaptureSurfaceProxy& CASCaptureSurfaceProxy::Assign(const CASConstCaptureSurfaceProxy& other)
{
    const Math::IBinaryFunction* function = other.GetFunction();
    if (!writeView || !function)
        RaiseDeadObjectAccess();
    else
        writeView->SetValue(*function);
    return *this;
}

bool RegisterConstCurve(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        script.RegisterObjectMethod(name, "double opCall(double)const",
                                    AS::asFUNCTION((TOwnerThreadCall<&CASConstCaptureCurveProxy::Call>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstCurve", RegisterObject, methods);
}

bool RegisterCurve(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        // The declaration names Ve::Curve and Ve::ConstCurve literally, whatever typeName is, so
        // the engine has to know both types when this method is registered.
        script.RegisterObjectMethod(name, "Ve::Curve &opAssign(const Ve::ConstCurve & )",
                                    AS::asFUNCTION((TOwnerThreadCall<&CASCaptureCurveProxy::Assign>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    // Passes RegisterConstCurve where the read-only type passes RegisterObject, mirroring the C++
    // inheritance between the proxies.
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Curve", RegisterConstCurve, methods);
}

bool RegisterConstSurface(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        script.RegisterObjectMethod(name, "double opCall(double,double)const",
                                    AS::asFUNCTION((TOwnerThreadCall<&CASConstCaptureSurfaceProxy::Call>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstSurface", RegisterObject, methods);
}

bool RegisterSurface(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        // As with curves, the type names are fixed in the text, so Ve::Surface and
        // Ve::ConstSurface have to be registered by then.
        script.RegisterObjectMethod(name, "Ve::Surface &opAssign(const Ve::ConstSurface & )",
                                    AS::asFUNCTION((TOwnerThreadCall<&CASCaptureSurfaceProxy::Assign>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Surface", RegisterConstSurface, methods);
}

} // namespace Velmo::AppEngineAngelScript
