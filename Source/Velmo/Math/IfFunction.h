#pragma once

// The formula call if(condition, then, else) for functions of kind T: the condition is
// evaluated with the caller's arguments and selects which part is evaluated (only that
// one). Stored keys: "func1" (condition), "func2" (then-part), "func3" (else-part), each in
// the typed form. Evaluation only reads the parts; DeSerialize and destruction must not
// overlap it. Copies own clones of the parts; not assignable.

#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/RuntimeDeSerializer.h"
#include "Velmo/Serialization/TypeSerializer.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Math {

template <class T>
class TIfFunction : public T
{
public:
    // With `owned` 1 the object deletes the three parts with itself.
    TIfFunction(T* condition, T* thenPart, T* elsePart, int owned)
        : m_condition(condition), m_then(thenPart), m_else(elsePart), m_owned(owned)
    {
    }
    TIfFunction& operator=(const TIfFunction&) = delete;
    ~TIfFunction() override
    {
        if (m_owned == 1)
        {
            delete m_condition;
            delete m_then;
            delete m_else;
        }
    }

    // A new default part, owned by the caller: what an unreadable part of a complete stream
    // becomes.
    virtual T* CreateDefaultPart() const = 0;

    const T* GetElsePart() const { return m_else; }
    int GetOwned() const { return m_owned; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        // Every part is written even when an earlier one failed.
        bool written = stream.WriteObject("func1", Serialization::CTypeSerializer(m_condition));
        written = stream.WriteObject("func2", Serialization::CTypeSerializer(m_then)) && written;
        written = stream.WriteObject("func3", Serialization::CTypeSerializer(m_else)) && written;
        return written;
    }

    // Afterwards the object owns its parts. Borrowed parts are never modified: a partial
    // stream works on clones, a complete one reads into new objects. A part stored as null
    // keeps the current part (as a clone when it was borrowed, so that the object never owns
    // what is not its own).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        if (m_owned != 1 && partial)
        {
            m_condition = m_condition->Clone();
            m_then = m_then->Clone();
            m_else = m_else->Clone();
            m_owned = 1;
        }
        const bool owned = m_owned == 1;
        T** parts[3] = {&m_condition, &m_then, &m_else};
        static const char* const keys[3] = {"func1", "func2", "func3"};

        bool allRead = true;
        T* working[3];
        for (int i = 0; i < 3; ++i)
        {
            working[i] = owned ? *parts[i] : nullptr;
            // Ownership 0: an object the reader replaces is left to this function.
            Serialization::TRuntimeDeSerializer<T> reader(&working[i], nullptr, 0);
            if (!stream.ReadObject(keys[i], reader))
            {
                allRead = false;
                if (!partial)
                    working[i] = CreateDefaultPart();
            }
        }
        for (int i = 0; i < 3; ++i)
        {
            T*& part = *parts[i];
            if (working[i] == nullptr)
            {
                if (!owned)
                    part = part->Clone();
                continue;
            }
            if (owned && part != working[i])
                delete part;
            part = working[i];
        }
        m_owned = 1;
        return allRead || partial;
    }

protected:
    TIfFunction(const TIfFunction& other)
        : T(other), m_condition(other.m_condition->Clone()), m_then(other.m_then->Clone()),
          m_else(other.m_else->Clone()), m_owned(1)
    {
    }

    T* m_condition;
    T* m_then;
    T* m_else;
    int m_owned;
};

} // namespace Velmo::Math
