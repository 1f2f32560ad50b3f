/*
 * Copies each event into a packet on the stack and posts it to the current node, reporting a
 * refusal to the caller.
 */
#include "Common/VelmoExt/AAXPlugin/AAXMIDITarget.h"

#include <algorithm>

namespace VelmoExt::AAXPlugin
{

bool CAAXMIDITarget::ReceiveEvent(const Velmo::Audio::MIDI::IConstMIDIEvent& event)
{
    if (!node)
        return false;
    AAX_CMidiPacket packet;
    const double time = event.GetTime();
    // Converting a negative double to an unsigned integer is undefined, so earlier times become 0.
    packet.mTimestamp = time > 0.0 ? uint32_t(time) : 0;
    const int length = std::clamp(event.GetSize(), 0, 4);
    packet.mLength = uint32_t(length);
    const unsigned char* bytes = event.GetBytes();
    for (int i = 0; i < length && bytes; ++i)
        packet.mData[i] = bytes[i];
    packet.mIsImmediate = false;
    return node->PostMIDIPacket(&packet) == AAX_SUCCESS;
}

bool CAAXMIDITarget::ReceiveEvents(const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>& events)
{
    // Null entries are skipped and do not count as a refusal.
    for (int i = 0; i < events.GetCount(); ++i)
        if (const auto* event = events.GetAt(i))
            if (!ReceiveEvent(*event))
                return false;
    return true;
}

} // namespace VelmoExt::AAXPlugin
