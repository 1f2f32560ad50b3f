#pragma once

#include "Velmo/Math/BinaryFunction.h"
#include "Velmo/Math/DefaultMembers.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

// Two members of the interface I joined by a two-variable combining function: the value is
// combineFunction(func1 result, func2 result). One ownership flag governs all three members
// (1: destroyed with the combination). Members are never null.
// Evaluation only reads the members; DeSerialize and destruction must not overlap it.
// Stored keys: "func1", "func2", "combineFunction", each in the typed form.
template <class I>
class TNFunctionsCombination : public I
{
public:
    TNFunctionsCombination(I* func1, I* func2, IBinaryFunction* combineFunction, int ownership)
        : m_func1(func1), m_func2(func2), m_combineFunction(combineFunction), m_ownership(ownership)
    {
    }
    TNFunctionsCombination& operator=(const TNFunctionsCombination&) = delete;
    ~TNFunctionsCombination() override
    {
        if (m_ownership == 1)
        {
            delete m_func1;
            delete m_func2;
            delete m_combineFunction;
        }
    }

    // A new default member of kind I, owned by the caller; what an unreadable member of a
    // complete stream becomes.
    virtual I* CreateDefaultFunction() const = 0;

    const I* GetFunc1() const { return m_func1; }
    const I* GetFunc2() const { return m_func2; }
    const IBinaryFunction* GetCombineFunction() const { return m_combineFunction; }
    int GetOwnership() const { return m_ownership; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        // Every key is written even when an earlier one failed.
        bool written = stream.WriteObject("func1", Serialization::CTypeSerializer(m_func1));
        written = stream.WriteObject("func2", Serialization::CTypeSerializer(m_func2)) && written;
        written = stream.WriteObject("combineFunction", Serialization::CTypeSerializer(m_combineFunction)) && written;
        return written;
    }

    // Afterwards the combination owns all its members. Borrowed members are never modified:
    // a partial stream works on clones, a complete one builds new objects. A member stored
    // as null counts as unreadable, so no member is ever null or borrowed-but-owned.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        if (m_ownership != 1 && partial)
        {
            m_func1 = m_func1->Clone();
            m_func2 = m_func2->Clone();
            m_combineFunction = m_combineFunction->Clone();
            m_ownership = 1;
        }
        const bool owned = m_ownership == 1;
        I* candidate1 = owned ? m_func1 : nullptr;
        I* candidate2 = owned ? m_func2 : nullptr;
        IBinaryFunction* candidateCombine = owned ? m_combineFunction : nullptr;

        bool allRead = ReadMember(stream, "func1", candidate1);
        if (candidate1 == nullptr && !partial)
            candidate1 = CreateDefaultFunction();
        allRead = ReadMember(stream, "func2", candidate2) && allRead;
        if (candidate2 == nullptr && !partial)
            candidate2 = CreateDefaultFunction();
        allRead = ReadMember(stream, "combineFunction", candidateCombine) && allRead;
        if (candidateCombine == nullptr && !partial)
            candidateCombine = Detail::SharedAverage()->Clone();

        Take(m_func1, candidate1, owned);
        Take(m_func2, candidate2, owned);
        Take(m_combineFunction, candidateCombine, owned);
        m_ownership = 1;
        return allRead || partial;
    }

protected:
    // Copies own clones of every member.
    TNFunctionsCombination(const TNFunctionsCombination& other)
        : m_func1(other.m_func1->Clone()), m_func2(other.m_func2->Clone()),
          m_combineFunction(other.m_combineFunction->Clone()), m_ownership(1)
    {
    }

    I* m_func1;
    I* m_func2;
    IBinaryFunction* m_combineFunction;
    int m_ownership;

private:
    // Reads one member into `candidate`. On a complete stream a failed read leaves no
    // candidate (the caller substitutes the default); on a partial one no candidate means the
    // member stays. The starting candidate itself is never destroyed here.
    template <class T>
    static bool ReadMember(const Serialization::IReadDataStream& stream, const char* key, T*& candidate)
    {
        T* start = candidate;
        Serialization::TRuntimeDeSerializer<T> reader(&candidate, nullptr, 0);
        bool read = stream.ReadObject(key, reader);
        if (read && candidate == nullptr)
            read = false; // a stored null
        if (!read && !stream.IsPartial())
        {
            if (candidate != nullptr && candidate != start)
                delete candidate;
            candidate = nullptr;
        }
        return read;
    }

    template <class T>
    static void Take(T*& member, T* candidate, bool owned)
    {
        if (candidate == nullptr)
            return;
        if (owned && member != candidate)
            delete member;
        member = candidate;
    }
};

} // namespace Velmo::Math
