#pragma once

// Stored form of a run of function slots (a list's entries, a history's curves) inside one
// child object: "<prefix>Count" (int), then "<prefix>0", "<prefix>1", ... each in the typed
// form, a null slot written as "isNull" true.

#include <vector>

#include "Velmo/Core/CharString.h"
#include "Velmo/Math/Function.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Math::Detail {

class CFunctionSlotsWriter : public Serialization::ISerialize
{
public:
    CFunctionSlotsWriter(const std::vector<IFunction*>& slots, const char* prefix) : m_slots(slots), m_prefix(prefix) {}

    // True only when every write succeeded.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const std::vector<IFunction*>& m_slots;
    const char* m_prefix;
};

// Reads the stored slots into `slots`, each starting from the object in `starts` at its
// index (null for new slots): an object of the stored class reads in place, otherwise a new
// object is made. It never destroys a starting object; objects it made stay in `slots` for
// the owner to adopt, or to destroy with DestroyCreated.
// The stored count is outside input: it is checked against the container cap and, on a
// complete stream, against the presence of its last slot before anything is allocated; a
// refused count fails the read whatever the stream (IsRefused tells the owner). Otherwise
// false on a complete stream when the count or any slot cannot be read.
class CFunctionSlotsReader : public Serialization::IDeSerialize
{
public:
    CFunctionSlotsReader(const std::vector<IFunction*>& startObjects, const char* prefix)
        : slots(startObjects), starts(startObjects), m_prefix(prefix)
    {
    }

    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // Destroys every object this reader made and puts the starting objects back.
    void DestroyCreated();
    // True when the stored count was refused as corrupt.
    bool IsRefused() const { return m_refused; }

    std::vector<IFunction*> slots;
    std::vector<IFunction*> starts;

private:
    const char* m_prefix;
    bool m_refused = false;
};

} // namespace Velmo::Math::Detail
