/*
 * Owns a function tree and maps parameter names to the objects inside it that stand for each
 * parameter. One name may list several objects, so setting a parameter walks the whole list. The
 * tables own their key strings but not the listed objects, which are deleted with the tree.
 */
#include "Velmo/Math/ParametrizedFunction.h"

#include <cstring>

#include "Velmo/Containers/StdConstValueIterator.h"

namespace Velmo::Math {

template <class T>
TParametrizedFunction<T>::~TParametrizedFunction()
{
    // The listed objects belong to the function object's tree and die with it.
    delete m_function;
    FreeKeys(m_parameters);
    FreeKeys(m_functionParameters);
    FreeKeys(m_binaryFunctionParameters);
}

template <class T>
void TParametrizedFunction<T>::SetFunction(T* function)
{
    // Without this check, passing the current function would delete it and then keep the dead
    // pointer.
    if (function == m_function)
        return;
    delete m_function;
    m_function = function;
}

// The name must not be null here, unlike in Find. Repeated names share the first key and extend
// its list.
template <class T>
template <class Object>
void TParametrizedFunction<T>::Add(TTable<Object>& table, const char* name, Object* object)
{
    auto found = table.find(name);
    if (found == table.end())
    {
        // The table keeps its own copy, so the caller's string may be temporary. The extra byte is
        // the terminator: "gain" takes 5 bytes.
        const std::size_t length = std::strlen(name);
        char* key = new char[length + 1];
        std::memcpy(key, name, length + 1);
        found = table.emplace(key, std::vector<Object*>()).first;
    }
    found->second.push_back(object);
}

// A non-null result always has at least one object, which the function setters rely on to give
// their clone an owner.
template <class T>
template <class Object>
const std::vector<Object*>* TParametrizedFunction<T>::Find(const TTable<Object>& table, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const auto found = table.find(name);
    if (found == table.end() || found->second.empty())
        return nullptr;
    return &found->second;
}

template <class T>
template <class Object>
void TParametrizedFunction<T>::FreeKeys(TTable<Object>& table)
{
    // The keys are gathered first and freed only after the clear, so the table never holds a
    // pointer to freed text.
    std::vector<const char*> keys;
    keys.reserve(table.size());
    for (const auto& entry : table)
        keys.push_back(entry.first);
    table.clear();
    for (const char* key : keys)
        delete[] key;
}

template <class T>
void TParametrizedFunction<T>::AddParameter(const char* name, ValueConstant* constant)
{
    Add(m_parameters, name, constant);
}

template <class T>
void TParametrizedFunction<T>::AddFunctionParameter(const char* name, CFunctionProxy* proxy)
{
    Add(m_functionParameters, name, proxy);
}

template <class T>
void TParametrizedFunction<T>::AddBinaryFunctionParameter(const char* name, CBinaryFunctionProxy* proxy)
{
    Add(m_binaryFunctionParameters, name, proxy);
}

template <class T>
bool TParametrizedFunction<T>::SetParameterValue(const char* name, double value)
{
    const auto* list = Find(m_parameters, name);
    if (list == nullptr)
        return false;
    // Each constant gets its own store, one after the other, so the list does not change as a
    // single step.
    for (ValueConstant* constant : *list)
        constant->SetParameter(value);
    return true;
}

template <class T>
bool TParametrizedFunction<T>::SetFunctionParameter(const char* name, const IFunction& function)
{
    const auto* list = Find(m_functionParameters, name);
    if (list == nullptr)
        return false;
    // Cloned only after the name was found, so an unknown name allocates nothing. All proxies
    // share this one clone, and only the first receives ownership 1: three proxies get 1, 0, 0,
    // which avoids a repeated delete.
    IFunction* clone = function.Clone();
    bool first = true;
    for (CFunctionProxy* proxy : *list)
    {
        proxy->SetFunction(clone, first ? 1 : 0);
        first = false;
    }
    return true;
}

template <class T>
bool TParametrizedFunction<T>::SetBinaryFunctionParameter(const char* name, const IBinaryFunction& function)
{
    const auto* list = Find(m_binaryFunctionParameters, name);
    if (list == nullptr)
        return false;
    // Same sharing as in SetFunctionParameter: one clone, owned by the first proxy and borrowed by
    // the others.
    IBinaryFunction* clone = function.Clone();
    bool first = true;
    for (CBinaryFunctionProxy* proxy : *list)
    {
        proxy->SetFunction(clone, first ? 1 : 0);
        first = false;
    }
    return true;
}

namespace {

// Returns a newly allocated iterator. The names are the tables' own key strings, so they must not
// be used after the function object is destroyed.
template <class Table>
Containers::IConstValueIterator<const char*>* NamesOf(const Table& table)
{
    return new Containers::TStdConstValueIterator<Table, Containers::CFirstAdapt, const char*>(table);
}

} // namespace

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::GetParameterNames() const
{
    return NamesOf(m_parameters);
}

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::GetFunctionParameterNames() const
{
    return NamesOf(m_functionParameters);
}

template <class T>
Containers::IConstValueIterator<const char*>* TParametrizedFunction<T>::GetBinaryFunctionParameterNames() const
{
    return NamesOf(m_binaryFunctionParameters);
}

// The member templates are defined in this source file, so a further kind of T needs its own
// instantiation here to link.
template class TParametrizedFunction<IConstant>;
template class TParametrizedFunction<IFunction>;
template class TParametrizedFunction<IBinaryFunction>;

} // namespace Velmo::Math
