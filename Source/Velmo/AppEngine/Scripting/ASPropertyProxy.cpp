/*
 * Moves property values between the model and scripts: to and from script dictionaries, from one
 * property to another, and from a curve into a property. The two free functions at the top do the
 * dictionary work for any dynamic object and serve the group proxies too. They take the script
 * engine from the running script, so they work only inside a script call. The proxies keep the
 * model object in a reading and a writing pointer and query it for an interface at each operation.
 */
#include "Velmo/AppEngine/Scripting/ASPropertyProxy.h"

#include <angelscript.h>

#include "Velmo/AppEngine/Scripting/OwnerThreadCall.h"
#include <angelscript/scriptdictionary.h>

#include "Velmo/AppEngine/Scripting/ASCurveProxy.h"
#include "Velmo/AppEngine/Scripting/ASDictionaryDataStream.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/GenericPropertyValueWrapper.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngineAngelScript
{

namespace AS = AngelScript;
using AngelScriptEngine::TOwnerThreadCall;
namespace Ids = DataModel::InterfaceIds;

// Returns false, with no exception, when the object is null or cannot serialize its value, or when
// no script is active on this thread.
bool SaveValueToDictionary(Runtime::IDynamicObject* object, AS::CScriptDictionary& dictionary)
{
    auto* serialize = object ? static_cast<Serialization::IValueSerialize*>(object->GetInterface(Ids::ValueSerialize))
                             : nullptr;
    AS::asIScriptContext* context = AS::asGetActiveContext();
    AS::asIScriptEngine* engine = context ? context->GetEngine() : nullptr;
    if (!serialize || !engine)
        return false;
    // The stream lives just for this call and fills the caller's dictionary. If the serializer
    // fails partway, nothing here removes what it has already written.
    AngelScriptEngine::CASDictionaryWriteDataStream stream(engine, &dictionary, nullptr);
    return serialize->SerializeValue(stream);
}

// Loading asks for a different interface than saving, so an object may support one and refuse the
// other.
bool LoadValueFromDictionary(Runtime::IDynamicObject* object, const AS::CScriptDictionary& dictionary)
{
    auto* deserialize =
        object ? static_cast<Serialization::IValueDeSerialize*>(object->GetInterface(Ids::ValueDeSerialize))
               : nullptr;
    // The context is needed only to reach the engine that the stream works with; called from plain
    // C++ with no script running, this returns false.
    AS::asIScriptContext* context = AS::asGetActiveContext();
    AS::asIScriptEngine* engine = context ? context->GetEngine() : nullptr;
    if (!deserialize || !engine)
        return false;
    AngelScriptEngine::CASDictionaryReadDataStream stream(engine, &dictionary, nullptr);
    return deserialize->DeSerializeValue(stream);
}

// The object is held without a reference, so it must outlive the proxy or be dropped through
// Disconnect first.
CASConstCaptureCustomPropertyProxy::CASConstCaptureCustomPropertyProxy(CASProxyScope& scope,
                                                                       Runtime::IDynamicObject* object)
    : CASProxyBase(scope), readObject(object)
{
    kind = KindConstProperty;
}

bool CASConstCaptureCustomPropertyProxy::SaveTo(AS::CScriptDictionary& dictionary) const
{
    if (!readObject)
    {
        RaiseDeadObjectAccess();
        return false;
    }
    return SaveValueToDictionary(readObject, dictionary);
}

CASCaptureCustomPropertyProxy::CASCaptureCustomPropertyProxy(CASProxyScope& scope, Runtime::IDynamicObject* object)
    : CASConstCaptureCustomPropertyProxy(scope, object), writeObject(object)
{
    kind = KindProperty;
}

// Both pointers name the same object. SaveTo and LoadFrom test the reading one and the assignments
// use the writing one, so they have to become null together.
void CASCaptureCustomPropertyProxy::Disconnect()
{
    CASConstCaptureCustomPropertyProxy::Disconnect();
    writeObject = nullptr;
}

bool CASCaptureCustomPropertyProxy::LoadFrom(const AS::CScriptDictionary& dictionary)
{
    if (!readObject)
    {
        RaiseDeadObjectAccess();
        return false;
    }
    // Passing the check above does not mean the object can be loaded: the helper still asks for
    // the interface and gives false when it is absent.
    return LoadValueFromDictionary(readObject, dictionary);
}

CASCaptureCustomPropertyProxy&
CASCaptureCustomPropertyProxy::AssignProperty(const CASConstCaptureCustomPropertyProxy& other)
{
    Runtime::IDynamicObject* source = other.GetObject();
    auto* from = source ? static_cast<DataModel::IConstCaptureCustomProperty*>(
                              source->GetInterface(Ids::ConstCaptureCustomProperty))
                        : nullptr;
    auto *to =
        writeObject
            ? static_cast<DataModel::ICaptureCustomProperty *>(writeObject->GetInterface(Ids::CaptureCustomProperty))
            : nullptr;
    // A missing interface on either side is reported just like a disconnected proxy. The last test
    // compares model objects, not proxies, because two proxies may stand for one object; assigning
    // a property to itself then does nothing and raises nothing.
    if (!from || !to)
        RaiseDeadObjectAccess();
    else if (source != writeObject)
        to->SetValue(from->GetValue());
    return *this;
}

CASCaptureCustomPropertyProxy& CASCaptureCustomPropertyProxy::AssignCurve(const CASConstCaptureCurveProxy& curve)
{
    // A curve without a function counts as disconnected, so the wrapper below is never built from
    // null.
    const Math::IFunction* function = curve.GetFunction();
    auto *to =
        writeObject
            ? static_cast<DataModel::ICaptureCustomProperty *>(writeObject->GetInterface(Ids::CaptureCustomProperty))
            : nullptr;
    if (!function || !to)
    {
        RaiseDeadObjectAccess();
        return *this;
    }
    // The wrapper keeps its own clone of the function.
    const DataModel::Objects::GenericPropertyValueWrapper<Math::IFunction> value(function);
    // The wrapper is destroyed when this method returns, so the property must copy what it wants
    // to keep during the call.
    to->SetValue(value);
    return *this;
}

bool RegisterConstProperty(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        script.RegisterObjectMethod(
            name, "bool SaveTo(dictionary&)const",
            AS::asFUNCTION((TOwnerThreadCall<&CASConstCaptureCustomPropertyProxy::SaveTo>::Call)),
            AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "ConstProperty", RegisterObject, methods);
}

// The two assignment overloads share one script operator, and the type on the right-hand side
// picks between them: a property is copied by value, a curve is wrapped first. SaveTo is not
// listed here, as it is among the methods of RegisterConstProperty.
bool RegisterProperty(AS::asIScriptEngine* engine, const char* typeName, const char* nameSpace)
{
    const auto methods = [](AS::asIScriptEngine& script, const char* name) {
        using P = CASCaptureCustomPropertyProxy;
        script.RegisterObjectMethod(name, "bool LoadFrom(const dictionary&)",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::LoadFrom>::Call)), AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "Ve::Property &opAssign(const Ve::ConstProperty & )",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AssignProperty>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
        script.RegisterObjectMethod(name, "Ve::Property &opAssign(const Ve::ConstCurve & )",
                                    AS::asFUNCTION((TOwnerThreadCall<&P::AssignCurve>::Call)),
                                    AS::asCALL_CDECL_OBJFIRST);
    };
    return Detail::RegisterProxyType(engine, typeName, nameSpace, "Property", RegisterConstProperty, methods);
}

} // namespace Velmo::AppEngineAngelScript
