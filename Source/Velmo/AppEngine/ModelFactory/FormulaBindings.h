#pragma once

#include <map>
#include <memory>
#include <string>

#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine
{

// What a formula function object binds, asked before another one binds it: the held
// function of a bound curve or surface is cloned into the formula, so a cycle of formula
// objects would nest clones deeper on every change.
class IFormulaDependencies
{
public:
    // Whether `object` (its most-derived address) is bound, directly or through bound formula
    // objects (also true past a nesting of 64).
    virtual bool DependsOn(const void* object, int depth) const = 0;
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
// follows its object's value and captures. One thread, the one that changes the bound
// objects; no lock. Not copyable.
class CFormulaBindings
{
public:
    explicit CFormulaBindings(IFormulaBindingsOwner& owner);
    ~CFormulaBindings();
    CFormulaBindings(const CFormulaBindings&) = delete;
    CFormulaBindings& operator=(const CFormulaBindings&) = delete;

    // A new binding of an identifier replaces its old one.
    void BindConstant(const char* identifier, DataModel::IConstCaptureParam& source);
    void BindFunction(const char* identifier, DataModel::IConstCaptureCurve& source);
    void BindBinaryFunction(const char* identifier, DataModel::IConstCaptureSurface& source);
    // Lets go of every bound object and ends a capture begun for them.
    void Disconnect();
    // Whether a bound curve or surface is `object` or depends on it (true past a nesting of 64).
    bool DependsOn(const void* object, int depth) const;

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
