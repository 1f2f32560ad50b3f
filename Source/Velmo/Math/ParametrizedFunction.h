#pragma once

// The result of a parametrized formula: the built function object (a constant, a function of
// x or a function of x and y) with the objects that stand for each parameter name in its
// tree, so that a parameter is set by name in every place the formula uses it.
//
// Thread rules: SetParameterValue may run on any thread while another thread evaluates the
// function object (each value is stored atomically; see ParameterConstants.h). The function
// parameter setters replace and delete proxy targets, so they must not overlap an evaluation
// of the function object; the caller serialises the two. Building, listing names and
// destruction belong to one thread.

#include <unordered_map>
#include <vector>

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/Constant.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Math/FunctionProxies.h"
#include "Velmo/Math/ParameterConstants.h"
#include "Velmo/Core/TextHash.h"

namespace Velmo::Math {

template <class T>
class TIParametrizedFunction
{
public:
    // The formula's function object, owned by this object.
    virtual T* GetFunction() const = 0;
    // Stores `value` in every constant listed under `name`; false when none is listed.
    virtual bool SetParameterValue(const char* name, double value) = 0;
    // Gives one clone of `function` to every proxy listed under `name` (the first proxy owns
    // it); false, and nothing cloned, when none is listed.
    virtual bool SetFunctionParameter(const char* name, const IFunction& function) = 0;
    virtual bool SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function) = 0;
    // New iterators over the names of each kind, in no particular order; the caller deletes
    // them before this object.
    virtual Containers::IConstValueIterator<const char*>* GetParameterNames() const = 0;
    virtual Containers::IConstValueIterator<const char*>* GetFunctionParameterNames() const = 0;
    virtual Containers::IConstValueIterator<const char*>* GetBinaryFunctionParameterNames() const = 0;
    // Deletes the function object with its whole tree.
    virtual ~TIParametrizedFunction() = default;
};

template <class T>
class TParametrizedFunction : public virtual TIParametrizedFunction<T>
{
public:
    using ValueConstant = typename TParameterConstantOf<T>::Type;

    TParametrizedFunction() = default;
    TParametrizedFunction(const TParametrizedFunction&) = delete;
    TParametrizedFunction& operator=(const TParametrizedFunction&) = delete;
    ~TParametrizedFunction() override;

    // Deletes the function object held, if any, and takes ownership of `function`.
    virtual void SetFunction(T* function);

    // Lists an object of the tree under `name` (a key copy is made on first use). The tables
    // never own the listed objects.
    void AddParameter(const char* name, ValueConstant* constant);
    void AddFunctionParameter(const char* name, CFunctionProxy* proxy);
    void AddBinaryFunctionParameter(const char* name, CBinaryFunctionProxy* proxy);

    T* GetFunction() const override { return m_function; }
    bool SetParameterValue(const char* name, double value) override;
    bool SetFunctionParameter(const char* name, const IFunction& function) override;
    bool SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function) override;
    Containers::IConstValueIterator<const char*>* GetParameterNames() const override;
    Containers::IConstValueIterator<const char*>* GetFunctionParameterNames() const override;
    Containers::IConstValueIterator<const char*>* GetBinaryFunctionParameterNames() const override;

private:
    template <class Object>
    using TTable = std::unordered_map<const char*, std::vector<Object*>, Runtime::CTextHash, Runtime::CTextEqual>;

    template <class Object>
    static void Add(TTable<Object>& table, const char* name, Object* object);
    template <class Object>
    static const std::vector<Object*>* Find(const TTable<Object>& table, const char* name);
    template <class Object>
    static void FreeKeys(TTable<Object>& table);

    TTable<ValueConstant> m_parameters;
    TTable<CFunctionProxy> m_functionParameters;
    TTable<CBinaryFunctionProxy> m_binaryFunctionParameters;
    T* m_function = nullptr;
};

extern template class TParametrizedFunction<IConstant>;
extern template class TParametrizedFunction<IFunction>;
extern template class TParametrizedFunction<IBinaryFunction>;

} // namespace Velmo::Math
