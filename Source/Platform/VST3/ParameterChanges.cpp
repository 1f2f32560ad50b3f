/*
 * Collects parameter changes for a process call in queues allocated up front. AddPoint finds or
 * claims a queue through addParameterData and then appends to it; the reader walks the queues
 * below the used count and the points below each queue's own count. Clearing only resets the used
 * count, so queue objects are recycled and a queue pointer kept across a clear may come to serve
 * another parameter.
 */
#include "Platform/VST3/ParameterChanges.h"

namespace Velmo::Platform::VST3
{

using namespace Steinberg;

tresult CParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<Vst::IParamValueQueue>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<Vst::IParamValueQueue*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult CParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    sampleOffset = points[size_t(index)].offset;
    value = points[size_t(index)].value;
    return kResultOk;
}

tresult CParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    if (count > 0)
    {
        // Offsets in a queue strictly rise, so comparing with the last point is enough. After
        // offsets 0 and 64, another 64 overwrites index 1 and the count stays 2, while 32 is
        // refused. This comes before the capacity check, so a full queue can still update its last
        // point.
        Point& last = points[size_t(count - 1)];
        if (sampleOffset < last.offset)
            return kInvalidArgument;
        if (sampleOffset == last.offset)
        {
            last.value = value;
            index = count - 1;
            return kResultOk;
        }
    }
    if (count >= int32(points.size()))
        return kResultFalse;
    points[size_t(count)] = {sampleOffset, value};
    index = count++;
    return kResultOk;
}

CParameterChanges::CParameterChanges(int count, int pointsPerQueue)
{
    // A negative count would become a huge size_t and make reserve throw; clamped, it yields a
    // container without queues.
    queues.reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        queues.push_back(new CParamValueQueue(pointsPerQueue));
}

CParameterChanges::~CParameterChanges()
{
    // Deleted directly because a queue's release does nothing; any queue pointer still held
    // outside dangles from here on.
    for (CParamValueQueue* queue : queues)
        delete queue;
}

tresult CParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (AnswerInterface<Vst::IParameterChanges>(iid, this, obj) ||
        AnswerInterface<FUnknown>(iid, static_cast<Vst::IParameterChanges*>(this), obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

Vst::IParamValueQueue* CParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < used ? queues[size_t(index)] : nullptr;
}

Vst::IParamValueQueue* CParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // A linear search over the queues in use keeps one queue per id, and its cost grows with the
    // number of parameters changed.
    for (int32 i = 0; i < used; ++i)
        if (queues[size_t(i)]->getParameterId() == id)
        {
            index = i;
            return queues[size_t(i)];
        }
    if (used >= int32(queues.size()))
        return nullptr;
    // The recycled queue still carries its former id and points, so it must be reset before it
    // counts as used.
    queues[size_t(used)]->Reset(id);
    index = used;
    return queues[size_t(used++)];
}

bool CParameterChanges::AddPoint(Vst::ParamID id, int32 offset, Vst::ParamValue value)
{
    int32 index = 0;
    Vst::IParamValueQueue* queue = addParameterData(id, index);
    int32 point = 0;
    // False also when the offset lies before the queue's last point, not only for lack of room.
    return queue && queue->addPoint(offset, value, point) == kResultOk;
}

} // namespace Velmo::Platform::VST3
