#pragma once

// "Ve::ConstCurve", "Ve::Curve", "Ve::ConstSurface" and "Ve::Surface": model functions of
// one and two variables, called like script functions and copied from one another.

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngineAngelScript
{

class CASConstCaptureCurveProxy : public CASProxyBase
{
public:
    CASConstCaptureCurveProxy(CASProxyScope& scope, DataModel::IConstCaptureCurve* curve);

    void Disconnect() override { readView = nullptr; }

    // The current function at x; a disconnected proxy raises "Dead object access" and gives 0.
    double Call(double x) const;
    // The current function, or null when disconnected.
    const Math::IFunction* GetFunction() const { return readView ? &readView->GetValue() : nullptr; }

protected:
    Core::TIConstValue<const Math::IFunction&>* readView;
};

class CASCaptureCurveProxy : public CASConstCaptureCurveProxy
{
public:
    CASCaptureCurveProxy(CASProxyScope& scope, DataModel::ICaptureCurve* curve);

    void Disconnect() override;

    // Sets the other's current function; either side disconnected raises "Dead object access".
    CASCaptureCurveProxy& Assign(const CASConstCaptureCurveProxy& other);

private:
    Core::TIValue<const Math::IFunction&>* writeView;
};

class CASConstCaptureSurfaceProxy : public CASProxyBase
{
public:
    CASConstCaptureSurfaceProxy(CASProxyScope& scope, DataModel::IConstCaptureSurface* surface);

    void Disconnect() override { readView = nullptr; }

    double Call(double x, double y) const;
    const Math::IBinaryFunction* GetFunction() const { return readView ? &readView->GetValue() : nullptr; }

protected:
    Core::TIConstValue<const Math::IBinaryFunction&>* readView;
};

class CASCaptureSurfaceProxy : public CASConstCaptureSurfaceProxy
{
public:
    CASCaptureSurfaceProxy(CASProxyScope& scope, DataModel::ICaptureSurface* surface);

    void Disconnect() override;

    CASCaptureSurfaceProxy& Assign(const CASConstCaptureSurfaceProxy& other);

private:
    Core::TIValue<const Math::IBinaryFunction&>* writeView;
};

bool RegisterConstCurve(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterCurve(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterConstSurface(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterSurface(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript
