#pragma once

// A count of the changes of a vector's entries. The generation moves, to a value no other
// vector has had (a vector made later at the same address, or a copy, cannot be taken for this
// one), whenever the deriving class changes what it counts: whoever copied the entries may
// keep them while it stays. Lock-free; only a change pays for it.

#include <cstdint>

namespace Velmo::Audio::DSP
{

class CEntriesGeneration
{
public:
    uint64_t GetGeneration() const { return generation; }

protected:
    CEntriesGeneration() { Changed(); }
    CEntriesGeneration(const CEntriesGeneration&) { Changed(); }
    CEntriesGeneration& operator=(const CEntriesGeneration&)
    {
        Changed();
        return *this;
    }
    ~CEntriesGeneration() = default;

    void Changed();

private:
    uint64_t generation = 0;
};

// A vector whose generation also moves whenever its count changes: while the generation stays,
// whoever copied its count and entries may keep both.
class CCountedEntriesGeneration : public CEntriesGeneration
{
protected:
    CCountedEntriesGeneration() = default;
    CCountedEntriesGeneration(const CCountedEntriesGeneration&) = default;
    CCountedEntriesGeneration& operator=(const CCountedEntriesGeneration&) = default;
    ~CCountedEntriesGeneration() = default;
};

} // namespace Velmo::Audio::DSP
