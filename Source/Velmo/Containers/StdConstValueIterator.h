#pragma once

#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::Containers {

// Adapters that pick what an iterator over a map hands out: the key or the mapped value.
struct CFirstAdapt
{
    template <class Entry>
    static auto Get(const Entry& entry)
    {
        return entry.first;
    }
};

struct CSecondAdapt
{
    template <class Entry>
    static auto Get(const Entry& entry)
    {
        return entry.second;
    }
};

// Iterator over a standard-style container, handing out Adapt::Get of each element as T.
// It holds a pointer to the container and its current position, and is at its end until
// Begin() is called. Changing the container invalidates it.
template <class Container, class Adapt, class T>
class TStdConstValueIterator : public IConstValueIterator<T>
{
public:
    explicit TStdConstValueIterator(const Container& container) : m_container(&container), m_current(container.end()) {}

    bool IsAtEnd() const override { return m_current == m_container->end(); }
    void Stop() override { m_current = m_container->end(); }
    void Begin() override { m_current = m_container->begin(); }
    void Next() override
    {
        if (m_current != m_container->end())
            ++m_current;
    }
    T GetValue() const override { return Adapt::Get(*m_current); }

private:
    const Container* m_container;
    typename Container::const_iterator m_current;
};

} // namespace Velmo::Containers
