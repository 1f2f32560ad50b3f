#pragma once

#include <string>

#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::AppEngine
{

// Queues, for the build's linking phase, the binding of every identifier of `function` to the
// model object of that id, by role: values to read-only params (Object::BindConstant), then
// one-argument functions to read-only curves (BindFunction), then two-argument functions to
// read-only surfaces (BindBinaryFunction). `object` is a formula object over `function`.
template <class Object, class F>
void QueueFormulaBindings(CSkinModelFactory& factory, Object* object, Math::TParametrizedFunction<F>& function)
{
    IAppObjectsDictionary* objects = factory.GetObjectsDictionary();
    for (const std::string& name : TakeNames(function.GetParameterNames()))
        factory.AddLinkCommand(new TConnectByRefWithIdCommand<Object, DataModel::IConstCaptureParam>(
            objects, object, &Object::BindConstant, name.c_str(), nullptr));
    for (const std::string& name : TakeNames(function.GetFunctionParameterNames()))
        factory.AddLinkCommand(new TConnectByRefWithIdCommand<Object, DataModel::IConstCaptureCurve>(
            objects, object, &Object::BindFunction, name.c_str(), nullptr));
    for (const std::string& name : TakeNames(function.GetBinaryFunctionParameterNames()))
        factory.AddLinkCommand(new TConnectByRefWithIdCommand<Object, DataModel::IConstCaptureSurface>(
            objects, object, &Object::BindBinaryFunction, name.c_str(), nullptr));
}

} // namespace Velmo::AppEngine
