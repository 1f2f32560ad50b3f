#pragma once

#include "Velmo/Containers/Iterator.h"

namespace Velmo::Containers {

// Iterators over a standard-style container whose elements stand for objects of type T:
// Adapt::Get(element) gives the T*. Each holds a pointer to the container and its current
// position and is at its end until Begin() is called; changing the container invalidates
// it. See TStdConstValueIterator for the iterator over values.
template <class Container, class Adapt, class T>
class TStdConstIterator : public virtual IConstIterator<T>
{
public:
    explicit TStdConstIterator(const Container& container) : m_container(&container), m_current(container.end()) {}

    bool IsAtEnd() const override { return m_current == m_container->end(); }
    void Stop() override { m_current = m_container->end(); }
    void Begin() override { m_current = m_container->begin(); }
    void Next() override
    {
        if (m_current != m_container->end())
            ++m_current;
    }
    const T* Get() const override { return Adapt::Get(*m_current); }

protected:
    const Container* m_container;
    typename Container::const_iterator m_current;
};

template <class Container, class Adapt, class T>
class TStdIterator : public TStdConstIterator<Container, Adapt, T>, public virtual IIterator<T>
{
public:
    using TStdConstIterator<Container, Adapt, T>::TStdConstIterator;
    using TStdConstIterator<Container, Adapt, T>::Get;

    T* Get() override { return Adapt::Get(*this->m_current); }
};

} // namespace Velmo::Containers
