#pragma once

// An IEventList of fixed capacity (4096 events), allocated once: adding to a full list fails.
// Used by the host for the events it gives and takes in each process call; the audio thread
// adds, reads and clears without allocating.

#include <vector>

#include "Platform/VST3/RefCounted.h"

namespace Velmo::Platform::VST3
{

class CEventList : public Steinberg::Vst::IEventList, public CRefCounted
{
public:
    static constexpr int DefaultCapacity = 4096;

    explicit CEventList(int capacity = DefaultCapacity);

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return AddRefImpl(); }
    Steinberg::uint32 release() override { return ReleaseImpl(); }
    Steinberg::int32 getEventCount() override { return count; }
    Steinberg::tresult getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult addEvent(Steinberg::Vst::Event& e) override;

    void Clear() { count = 0; }
    int GetCapacity() const { return int(events.size()); }

private:
    std::vector<Steinberg::Vst::Event> events;
    Steinberg::int32 count = 0;
};

} // namespace Velmo::Platform::VST3
