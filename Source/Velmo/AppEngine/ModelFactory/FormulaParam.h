#pragma once

#include <map>
#include <memory>
#include <string>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstantToCaptureParamAdapter.h"
#include "Velmo/Math/ParametrizedFunction.h"

namespace Velmo::AppEngine
{

// The read-only param of a FORMULA_PARAM element: a constant expression whose identifiers
// are bound by id to model objects. A change of a bound object updates the expression's
// parameter and announces a new value; while any bound object is captured, so is this one.
// Disconnect (and destruction) lets go of every bound object and ends a capture it began.
//
// One thread, the one that changes the bound objects; no lock. Not copyable.
class CFormulaParam : public DataModel::Objects::CConstantToCaptureParamAdapter, public virtual Core::IDisconnect
{
public:
    // Takes the function over.
    explicit CFormulaParam(Math::TParametrizedFunction<Math::IConstant>* function);
    ~CFormulaParam() override;

    void BindConstant(const char* identifier, DataModel::IConstCaptureParam& source);
    void BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source);
    void BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source);
    void Disconnect() override;

    int GetCaptureCount() const { return captureCount; }

private:
    class CHandler
    {
    public:
        virtual ~CHandler() = default;
    };
    template <class Source>
    class THandler;

    void SourceBeginCapture();
    void SourceEndCapture();
    void Announce() { valueChangedEvent.Notify(); }

    std::unique_ptr<Math::TParametrizedFunction<Math::IConstant>> function;
    std::map<std::string, std::unique_ptr<CHandler>> constants;
    std::map<std::string, std::unique_ptr<CHandler>> functions;
    std::map<std::string, std::unique_ptr<CHandler>> binaryFunctions;
    int captureCount = 0;
};

} // namespace Velmo::AppEngine
