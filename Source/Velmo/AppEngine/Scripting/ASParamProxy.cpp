#include "Velmo/AppEngine/Scripting/ASParamProxy.h"

#include <angelscript.h>

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;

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
        return 0.0;
    }
    return readView->GetValue();
}

CASCaptureParamProxy::CASCaptureParamProxy(CASProxyScope& scope, DataModel::ICaptureParam* param)
    : CASConstCaptureParamProxy(scope, param), writeView(param)
{
    kind = KindParam;
}

void CASCaptureParamProxy::Disconnect()
{
    CASConstCaptureParamProxy::Disconnect();
    writeView = nullptr;
}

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

double ParamValueOf(const CASConstCaptureParamProxy* self)
{
    return self->GetValue();
}

} // namespace

bool RegisterConstParam(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASConstCaptureParamProxy;
        script.RegisterObjectMethod(name, "double opImplConv() const", AS::asFUNCTION(ParamValueOf),
                                    AS::asCALL_CDECL_OBJLAST);
        script.RegisterObjectMethod(name, "double opAdd(double) const", AS::asMETHOD(P, Add), AS::asCALL_THISCALL);
        script.RegisterObjectMethod(name, "double opSub(double) const", AS::asMETHOD(P, Sub), AS::asCALL_THISCALL);
        script.RegisterObjectMethod(name, "double opMul(double) const", AS::asMETHOD(P, Mul), AS::asCALL_THISCALL);
        script.RegisterObjectMethod(name, "double opDiv(double) const", AS::asMETHOD(P, Div), AS::asCALL_THISCALL);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstParam", RegisterObject, methods);
}

bool RegisterParam(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto own = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASCaptureParamProxy;
        const struct
        {
            const char* declaration;
            AS::asSFuncPtr method;
        } methods[] = {
            {"Ve::Param &opAssign(double)", AS::asMETHOD(P, Assign)},
            {"Ve::Param &opAssign(bool)", AS::asMETHOD(P, AssignBool)},
            {"Ve::Param &opPostInc()", AS::asMETHOD(P, PostInc)},
            {"Ve::Param &opPostDec()", AS::asMETHOD(P, PostDec)},
            {"Ve::Param &opAddAssign(double)", AS::asMETHOD(P, AddAssign)},
            {"Ve::Param &opSubAssign(double)", AS::asMETHOD(P, SubAssign)},
            {"Ve::Param &opMulAssign(double)", AS::asMETHOD(P, MulAssign)},
            {"Ve::Param &opDivAssign(double)", AS::asMETHOD(P, DivAssign)},
        };
        for (const auto& method : methods)
            script.RegisterObjectMethod(name, method.declaration, method.method, AS::asCALL_THISCALL);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Param", RegisterConstParam, own);
}

} // namespace Velmo::AppEngineAngelScript
