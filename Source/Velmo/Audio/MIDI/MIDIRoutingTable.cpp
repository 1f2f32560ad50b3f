#include "Velmo/Audio/MIDI/MIDIRoutingTable.h"

#include <algorithm>
#include <tuple>

namespace Velmo::Audio::MIDI
{

namespace
{

using Connection = CMIDIRoutingTable::MIDIConnection;

bool SamePair(const Connection& a, const Connection& b)
{
    return a.sourceType == b.sourceType && a.sourceIndex == b.sourceIndex && a.destinationType == b.destinationType &&
           a.destinationIndex == b.destinationIndex;
}

bool Matches(const Connection& pattern, const Connection& c)
{
    auto field = [](int wanted, int value) { return wanted == -1 || wanted == value; };
    return field(pattern.sourceType, c.sourceType) && field(pattern.sourceIndex, c.sourceIndex) &&
           field(pattern.destinationType, c.destinationType) && field(pattern.destinationIndex, c.destinationIndex) &&
           (pattern.channel == 0 || pattern.channel == c.channel);
}

} // namespace

bool CMIDIRoutingTable::AddConnection(const MIDIConnection& c)
{
    if (c.sourceType < 0 || c.sourceIndex < 0 || c.destinationType < 0 || c.destinationIndex < 0 || c.channel < 0)
        return false;
    if (std::find(connections.begin(), connections.end(), c) != connections.end())
        return false;
    std::erase_if(connections, [&c](const MIDIConnection& existing) {
        return SamePair(existing, c) && (c.channel == 0 || existing.channel == 0);
    });
    connections.push_back(c);
    std::stable_sort(connections.begin(), connections.end(), [](const MIDIConnection& a, const MIDIConnection& b) {
        return std::tie(a.sourceType, a.sourceIndex, a.destinationType, a.destinationIndex, a.channel) <
               std::tie(b.sourceType, b.sourceIndex, b.destinationType, b.destinationIndex, b.channel);
    });
    return true;
}

bool CMIDIRoutingTable::RemoveConnections(const MIDIConnection& pattern)
{
    return std::erase_if(connections, [&pattern](const MIDIConnection& c) { return Matches(pattern, c); }) > 0;
}

} // namespace Velmo::Audio::MIDI
