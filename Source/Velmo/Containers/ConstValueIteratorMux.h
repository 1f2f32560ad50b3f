#pragma once

#include <cstddef>
#include <vector>

#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::Containers
{

// Walks two iterators one after the other: all of `first`, then all of `second`. Owns both
// (neither may be null). Not copyable.
template <class T, class I = IConstValueIterator<T>>
class TConstValueIteratorMux : public IConstValueIterator<T>
{
public:
    TConstValueIteratorMux(I* first, I* second) : first(first), second(second), current(first) {}
    TConstValueIteratorMux(const TConstValueIteratorMux&) = delete;
    TConstValueIteratorMux& operator=(const TConstValueIteratorMux&) = delete;
    ~TConstValueIteratorMux() override
    {
        delete first;
        delete second;
    }

    bool IsAtEnd() const override { return current->IsAtEnd(); }
    void Stop() override
    {
        first->Stop();
        second->Stop();
    }
    void Begin() override
    {
        first->Begin();
        current = first;
        if (first->IsAtEnd())
        {
            second->Begin();
            current = second;
        }
    }
    void Next() override
    {
        current->Next();
        if (current == first && first->IsAtEnd())
        {
            second->Begin();
            current = second;
        }
    }
    T GetValue() const override { return current->GetValue(); }

private:
    I* first;
    I* second;
    I* current;
};

// Walks a list of iterators one after the other, skipping empty ones. Owns them. The
// position is past the end until Begin(). Not copyable.
template <class T, class I = IConstValueIterator<T>>
class TConstValueIteratorStdMux : public IConstValueIterator<T>
{
public:
    TConstValueIteratorStdMux() = default;
    TConstValueIteratorStdMux(const TConstValueIteratorStdMux&) = delete;
    TConstValueIteratorStdMux& operator=(const TConstValueIteratorStdMux&) = delete;
    ~TConstValueIteratorStdMux() override
    {
        for (I* iterator : iterators)
            delete iterator;
    }

    // Appends an iterator to walk after the others (taken over; null is ignored).
    void Add(I* iterator)
    {
        if (iterator)
        {
            iterators.push_back(iterator);
            current = iterators.size();
        }
    }

    bool IsAtEnd() const override { return current >= iterators.size() || iterators[current]->IsAtEnd(); }
    void Stop() override
    {
        for (I* iterator : iterators)
            iterator->Stop();
        current = iterators.size();
    }
    void Begin() override
    {
        current = 0;
        if (current < iterators.size())
            iterators[current]->Begin();
        SkipEmpty();
    }
    void Next() override
    {
        if (current >= iterators.size())
            return;
        iterators[current]->Next();
        SkipEmpty();
    }
    T GetValue() const override { return iterators[current]->GetValue(); }

private:
    void SkipEmpty()
    {
        while (current < iterators.size() && iterators[current]->IsAtEnd())
        {
            ++current;
            if (current < iterators.size())
                iterators[current]->Begin();
        }
    }

    std::vector<I*> iterators;
    std::size_t current = 0; // iterators.size() when past the end
};

} // namespace Velmo::Containers
