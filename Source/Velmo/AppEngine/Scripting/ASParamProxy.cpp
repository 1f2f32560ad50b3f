/*
 * Lets scripts use a model param as a number. Reads go through one pointer held by the base class
 * and writes through a second one in the derived class; both lead to the same param and are
 * cleared together on disconnect. The compound operators in the header are one GetValue followed
 * by one Assign, so the checks in these two methods cover them as well.
 */
#include "Velmo/AppEngine/Scripting/ASParamProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;

CASConstCaptureParamProxy::CASConstCaptureParamProxy(CASProxyScope& scope, DataModel::IConstCaptureParam* param)
    : CASProxyBase(scope), readView(param)
{
    kind = KindConstParam;
}

double CASConstCaptureParamProxy::GetValue() const
{
    if (!readView)
    {
        RaiseDeadObjectAccess();
        // Callers carry on with this 0. On a disconnected param, AddAssign(5) still reaches Assign
        // with 5, which raises the exception again and writes nothing.
        return 0.0;
    }
    return readView->GetValue();
}

CASCaptureParamProxy::CASCaptureParamProxy(CASProxyScope& scope, DataModel::ICaptureParam* param)
    : CASConstCaptureParamProxy(scope, param), writeView(param)
{
    kind = KindParam;
}

// Were `writeView` left set, Assign would pass its check and write to a param that may be gone.
void CASCaptureParamProxy::Disconnect()
{
    CASConstCaptureParamProxy::Disconnect();
    writeView = nullptr;
}

// Receives the finished result of the compound operators: with the param at 4, MulAssign(2.5)
// reads 4 and passes 10. The proxy is returned even after a failure, since a reference cannot be
// null.
CASCaptureParamProxy& CASCaptureParamProxy::Assign(double value)
{
    if (!writeView)
        RaiseDeadObjectAccess();
    else
        writeView->SetValue(value);
    return *this;
}

namespace
{

// A free function with the object as its last parameter, the form that the OBJLAST convention of
// its registration calls for.
double ParamValueOf(const CASConstCaptureParamProxy* self)
{
    return self->GetValue();
}

} // namespace

bool RegisterConstParam(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASConstCaptureParamProxy;
        // The implicit conversion lets a param stand wherever a script expects a double.
        script.RegisterObjectMethod(name, "double opImplConv() const",
                                    AS::asFUNCTION((TOwnerThreadCall<&ParamValueOf>::Call)), AS::asCALL_CDECL_OBJLAST);
        // The arithmetic operators return plain doubles and leave the param unchanged.
        script.RegisterObjectMethod(name, "double opAdd(double) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Add>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "double opSub(double) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Sub>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "double opMul(double) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Mul>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "double opDiv(double) const",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::Div>::Call)), AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstParam", RegisterObject, methods);
}

bool RegisterParam(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto own = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASCaptureParamProxy;
        // The table works because its entries share one calling convention. The bool overload is
        // needed since the script language does not convert bool to a number by itself. The
        // increment operators return the param itself, so `p++` on 3 yields a param that reads 4.
        const struct
        {
            const char* declaration;
            AS::asSFuncPtr method;
        } methods[] = {
            {"Ve::Param &opAssign(double)", AS::asFUNCTION((TOwnerThreadCall<&P::Assign>::Call))},
            {"Ve::Param &opAssign(bool)", AS::asFUNCTION((TOwnerThreadCall<&P::AssignBool>::Call))},
            {"Ve::Param &opPostInc()", AS::asFUNCTION((TOwnerThreadCall<&P::PostInc>::Call))},
            {"Ve::Param &opPostDec()", AS::asFUNCTION((TOwnerThreadCall<&P::PostDec>::Call))},
            {"Ve::Param &opAddAssign(double)", AS::asFUNCTION((TOwnerThreadCall<&P::AddAssign>::Call))},
            {"Ve::Param &opSubAssign(double)", AS::asFUNCTION((TOwnerThreadCall<&P::SubAssign>::Call))},
            {"Ve::Param &opMulAssign(double)", AS::asFUNCTION((TOwnerThreadCall<&P::MulAssign>::Call))},
            {"Ve::Param &opDivAssign(double)", AS::asFUNCTION((TOwnerThreadCall<&P::DivAssign>::Call))},
        };
        for (const auto& method : methods)
            script.RegisterObjectMethod(name, method.declaration, method.method, AS::asCALL_CDECL_OBJFIRST);
    };
    // The list above holds just the writing operators; the reading ones are in RegisterConstParam,
    // which is passed along here.
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Param", RegisterConstParam, own);
}

} // namespace Velmo::AppEngineAngelScript
