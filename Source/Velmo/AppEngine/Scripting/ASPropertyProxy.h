#pragma once

// "Ve::ConstProperty" and "Ve::Property": custom properties (values of any serializable
// class), copied from other properties or from curves, saved to and loaded from script
// dictionaries. The proxies keep the model object and ask it for the interface they need
// at each call.

#include "Velmo/AppEngine/Scripting/ASProxyBase.h"

namespace AngelScript
{
class CScriptDictionary;
}

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::AppEngineAngelScript
{

class CASConstCaptureCurveProxy;

// The value of `object` (its IValueSerialize) written into / read from a script dictionary;
// false without a serializer, without a running script or when the value fails. Shared by
// properties and groups.
bool SaveValueToDictionary(Runtime::IDynamicObject* object, AngelScript::CScriptDictionary& dictionary);
bool LoadValueFromDictionary(Runtime::IDynamicObject* object, const AngelScript::CScriptDictionary& dictionary);

class CASConstCaptureCustomPropertyProxy : public CASProxyBase
{
public:
    // `object` answers "IConstCaptureCustomProperty" (the caller checked).
    CASConstCaptureCustomPropertyProxy(CASProxyScope& scope, Runtime::IDynamicObject* object);

    void Disconnect() override { readObject = nullptr; }

    // A disconnected proxy raises "Dead object access" and gives false.
    bool SaveTo(AngelScript::CScriptDictionary& dictionary) const;
    Runtime::IDynamicObject* GetObject() const { return readObject; }

protected:
    Runtime::IDynamicObject* readObject;
};

class CASCaptureCustomPropertyProxy : public CASConstCaptureCustomPropertyProxy
{
public:
    // `object` answers "ICaptureCustomProperty".
    CASCaptureCustomPropertyProxy(CASProxyScope& scope, Runtime::IDynamicObject* object);

    void Disconnect() override;

    bool LoadFrom(const AngelScript::CScriptDictionary& dictionary);
    // The other property's current value; a missing side raises "Dead object access".
    CASCaptureCustomPropertyProxy& AssignProperty(const CASConstCaptureCustomPropertyProxy& other);
    // A value holding a copy of the curve's current function (it does not follow the curve).
    CASCaptureCustomPropertyProxy& AssignCurve(const CASConstCaptureCurveProxy& curve);

private:
    Runtime::IDynamicObject* writeObject;
};

bool RegisterConstProperty(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);
bool RegisterProperty(AngelScript::asIScriptEngine* engine, const char* typeName, const char* nameSpace);

} // namespace Velmo::AppEngineAngelScript
