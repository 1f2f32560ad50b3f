/*
 * Turns what the bindings report about bound objects into state of this param: the SetBoundValue
 * overloads write into the owned function, and the capture pair keeps the inherited captured flag
 * and its events in step.
 */
#include "Velmo/AppEngine/ModelFactory/FormulaParam.h"

namespace Velmo::AppEngine
{

CFormulaParam::CFormulaParam(Math::TParametrizedFunction<Math::IConstant>* function)
    : CConstantToCaptureParamAdapter(function != nullptr ? function->GetFunction() : nullptr, 0), function(function)
{
}

CFormulaParam::~CFormulaParam()
{
    // Ending a bound capture calls back into this object, so it happens while every member still
    // exists.
    Disconnect();
}

bool CFormulaParam::SetBoundValue(const char* identifier, double value)
{
    return function->SetParameterValue(identifier, value);
}

bool CFormulaParam::SetBoundValue(const char* identifier, const Math::IFunction& value)
{
    return function->SetFunctionParameter(identifier, value);
}

bool CFormulaParam::SetBoundValue(const char* identifier, const Math::IBinaryFunction& value)
{
    return function->SetBinaryFunctionParameter(identifier, value);
}

void CFormulaParam::BeginBoundCapture()
{
    // The flag changes before the event, so listeners already see the new state.
    captured = true;
    captureBeginEvent.Notify();
}

void CFormulaParam::EndBoundCapture()
{
    captured = false;
    captureEndEvent.Notify();
}

} // namespace Velmo::AppEngine
