/*
 * Keeps an indexed list of function pointers in which null entries hold their place, and lets one
 * ownership flag decide whether dropped pointers are also deleted. Shrinking, failed complete
 * reads and destruction pass through DestroyFrom, which does nothing for a borrowed list. Reading
 * fills a separate set of slots first and merges them into the list only after success, so
 * borrowed objects stay untouched.
 */
#include "Velmo/Math/NFunctionsAggregate.h"

#include "Velmo/Math/FunctionSlots.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

namespace {

constexpr char kItemPrefix[] = "item";

} // namespace

template <class I>
TNFunctionsAggregate<I>::TNFunctionsAggregate(int count, int ownership)
    : m_functions(static_cast<std::size_t>(count > 0 ? count : 0), nullptr), m_ownership(ownership)
{
}

template <class I>
TNFunctionsAggregate<I>::TNFunctionsAggregate(const TNFunctionsAggregate& other)
    : I(), Containers::IConstCount(), Containers::ICount(), m_functions(other.m_functions.size(), nullptr),
      m_ownership(1)
{
    // Null entries stay null so that indices match the source; the clones belong to the copy even
    // when the source only borrowed its entries.
    for (std::size_t index = 0; index < other.m_functions.size(); ++index)
        if (other.m_functions[index] != nullptr)
            m_functions[index] = other.m_functions[index]->Clone();
}

template <class I>
TNFunctionsAggregate<I>::~TNFunctionsAggregate()
{
    DestroyFrom(0);
}

// Expects a non-negative index, since the cast would turn -1 into a huge one. The vector keeps its
// size; entries are nulled so that no deleted pointer stays reachable.
template <class I>
void TNFunctionsAggregate<I>::DestroyFrom(int index)
{
    if (m_ownership != 1)
        return;
    for (std::size_t i = static_cast<std::size_t>(index); i < m_functions.size(); ++i)
    {
        delete m_functions[i];
        m_functions[i] = nullptr;
    }
}

template <class I>
void TNFunctionsAggregate<I>::SetCount(int count)
{
    if (count < 0 || count == GetCount())
        return;
    // Must come before the resize, which forgets pointers without deleting them: going from 5 to 3
    // destroys entries 3 and 4 first.
    if (count < GetCount())
        DestroyFrom(count);
    m_functions.resize(static_cast<std::size_t>(count), nullptr);
}

template <class I>
void TNFunctionsAggregate<I>::SetFunction(int index, I* function)
{
    if (index < 0 || index >= GetCount())
        return;
    I*& entry = m_functions[static_cast<std::size_t>(index)];
    // Setting the same object again must not delete it, or the entry would point to freed memory.
    if (m_ownership == 1 && entry != nullptr && entry != function)
        delete entry;
    entry = function;
}

template <class I>
const I* TNFunctionsAggregate<I>::GetFunction(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_functions[static_cast<std::size_t>(index)];
}

template <class I>
bool TNFunctionsAggregate<I>::Serialize(Serialization::IWriteDataStream& stream) const
{
    return stream.WriteObject("functions", Detail::CFunctionSlotsWriter(m_functions, kItemPrefix));
}

template <class I>
bool TNFunctionsAggregate<I>::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    if (m_ownership != 1 && partial)
    {
        // A partial read updates existing objects, so borrowed ones are swapped for clones
        // beforehand. The flag changes only after the loop, when no borrowed pointer is left.
        for (I*& entry : m_functions)
            if (entry != nullptr)
                entry = entry->Clone();
        m_ownership = 1;
    }
    const bool owned = m_ownership == 1;

    // A borrowed entry is never a starting object: the read must not modify it.
    Detail::CFunctionSlotsReader reader(owned ? m_functions : std::vector<I*>(m_functions.size(), nullptr),
                                        kItemPrefix);
    if (!stream.ReadObject("functions", reader))
    {
        reader.DestroyCreated();
        // A partial state may leave the list out, but a list it holds must be sound.
        if (partial)
            return !reader.IsRefused();
        DestroyFrom(0);
        m_functions.clear();
        return false;
    }

    const int count = static_cast<int>(reader.slots.size());
    if (count < GetCount())
        DestroyFrom(count);
    m_functions.resize(static_cast<std::size_t>(count), nullptr);
    for (std::size_t index = 0; index < m_functions.size(); ++index)
    {
        I* read = reader.slots[index];
        I*& entry = m_functions[index];
        if (read != nullptr)
        {
            // An owned entry may have been read in place and come back as the same pointer;
            // deleting it then would destroy the result.
            if (owned && entry != nullptr && entry != read)
                delete entry;
            entry = read;
        }
        else if (!owned)
            entry = nullptr;
    }
    // Each entry is now null, newly read or already owned, so one flag is right for the whole
    // list.
    m_ownership = 1;
    return true;
}

template class TNFunctionsAggregate<IFunction>;

} // namespace Velmo::Math
