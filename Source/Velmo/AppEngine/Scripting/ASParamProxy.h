#pragma once

// "Ve::ConstParam" and "Ve::Param": a param reads as a number and is written with the
// assignment and arithmetic-assignment operators.

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngineAngelScript
{

class CASConstCaptureParamProxy : public CASProxyBase
{
public:
    CASConstCaptureParamProxy(CASProxyScope& scope, DataModel::IConstCaptureParam* param);

    void Disconnect() override { readView = nullptr; }

    // The value; a disconnected proxy raises "Dead object access" and reads 0.
    double GetValue() const;
    double Add(double value) const { return GetValue() + value; }
    double Sub(double value) const { return GetValue() - value; }
    double Mul(double value) const { return GetValue() * value; }
    double Div(double value) const { return GetValue() / value; }

protected:
    Core::TIConstValue<double>* readView;
};

class CASCaptureParamProxy : public CASConstCaptureParamProxy
{
public:
    CASCaptureParamProxy(CASProxyScope& scope, DataModel::ICaptureParam* param);

    void Disconnect() override;

    // Each writes the model param once (no capture, no clamping of its own) and returns
    // the proxy; a disconnected proxy raises "Dead object access" and writes nothing.
    CASCaptureParamProxy& Assign(double value);
    CASCaptureParamProxy& AssignBool(bool value) { return Assign(value ? 1.0 : 0.0); }
    CASCaptureParamProxy& PostInc() { return Assign(GetValue() + 1.0); }
    CASCaptureParamProxy& PostDec() { return Assign(GetValue() - 1.0); }
    CASCaptureParamProxy& AddAssign(double value) { return Assign(GetValue() + value); }
    CASCaptureParamProxy& SubAssign(double value) { return Assign(GetValue() - value); }
    CASCaptureParamProxy& MulAssign(double value) { return Assign(GetValue() * value); }
    CASCaptureParamProxy& DivAssign(double value) { return Assign(GetValue() / value); }

private:
    Core::TIValue<double>* writeView;
};

bool RegisterConstParam(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterParam(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript
