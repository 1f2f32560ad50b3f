#pragma once

#include <map>
#include <memory>
#include <string>

#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{

class CFormulaBindings;

// A formula object (param, curve or surface) as the formulas that bind it see it: what it
// binds in turn, asked before another formula binds it (see CFormulaBindings).
class IFormulaDependencies
{
public:
    virtual const CFormulaBindings& GetFormulaBindings() const = 0;
    virtual ~IFormulaDependencies() = default;
};

// The formula object that owns a CFormulaBindings: its function takes the bound values, and
// it is captured while any bound object is.
class IFormulaBindingsOwner
{
public:
    // The identifier's new value; false when the formula does not know the identifier.
    virtual bool SetBoundValue(const char* identifier, double value) = 0;
    virtual bool SetBoundValue(const char* identifier, const Math::IFunction& value) = 0;
    virtual bool SetBoundValue(const char* identifier, const Math::IBinaryFunction& value) = 0;
    // A known identifier took a new value.
    virtual void AnnounceBoundValue() = 0;
    // The first bound object's capture began / the last one ended (or the bindings went).
    virtual void BeginBoundCapture() = 0;
    virtual void EndBoundCapture() = 0;

protected:
    ~IFormulaBindingsOwner() = default;
};

// A formula's free identifiers bound by id to params, curves and surfaces: each binding
// follows its object's value and captures. A binding that would close a cycle of formula
// objects (the owner itself, or a formula that reaches the owner through its own bindings)
// is refused with a diagnostic line: around a cycle every change would feed back into the
// values once more (a bound curve's function is even cloned one level deeper each time), and
// a capture passed around it would never end. One thread, the one that changes the bound
// objects; no lock. Not copyable.
class CFormulaBindings
{
public:
    explicit CFormulaBindings(IFormulaBindingsOwner& owner);
    ~CFormulaBindings();
    CFormulaBindings(const CFormulaBindings&) = delete;
    CFormulaBindings& operator=(const CFormulaBindings&) = delete;

    // A new binding of an identifier replaces its old one; a refused one leaves it.
    void BindConstant(const char* identifier, DataModel::IConstCaptureParam& source);
    void BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source);
    void BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source);
    // Lets go of every bound object and ends a capture begun for them.
    void Disconnect();
    // Whether `object` (its most-derived address) is bound, directly or through bound formula
    // objects.
    bool Reaches(const void* object) const;

    int GetCaptureCount() const { return captureCount; }

private:
    class CHandler;
    template <class Source>
    class THandler;
    using Handlers = std::map<std::string, std::unique_ptr<CHandler>>;

    template <class Source>
    void Bind(Handlers& handlers, const char* identifier, Source& source);
    void SourceBeginCapture();
    void SourceEndCapture();

    IFormulaBindingsOwner& owner;
    Handlers constants;
    Handlers functions;
    Handlers binaryFunctions;
    int captureCount = 0;
};

} // namespace Velmo::AppEngine
