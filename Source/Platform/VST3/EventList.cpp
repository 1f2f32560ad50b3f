/*
 * Keeps events in an array sized once, with a live count as the boundary: addEvent writes at the
 * count and advances it, and getEvent copies out only entries below it.
 */
#include "Platform/VST3/EventList.h"

namespace Velmo::Platform::VST3
{

using namespace Steinberg;

// A negative capacity becomes zero, since casting it to size_t would ask for a huge vector.
CEventList::CEventList(int capacity) : events(size_t(capacity > 0 ? capacity : 0)) {}

tresult CEventList::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<Vst::IEventList>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<Vst::IEventList*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CEventList::getEvent(int32 index, Vst::Event& e)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    e = events[size_t(index)];
    return kResultOk;
}

tresult CEventList::addEvent(Vst::Event& e)
{
    if (count >= int32(events.size()))
        return kResultFalse;
    events[size_t(count++)] = e;
    return kResultOk;
}

} // namespace Velmo::Platform::VST3
