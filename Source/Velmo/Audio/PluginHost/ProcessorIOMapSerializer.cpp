/*
 * Writes a channel map as named values and reads it back with range checks. Reading works on a
 * local map: the two counts come first because they size the entry lists, then each direction's
 * array is read through a CChannelArray and copied in, then the mute flag. The target is assigned
 * only at the end, so a refusal at any step leaves it untouched. Partial streams start from the
 * target's current values and full ones from a default map.
 */
#include "Velmo/Audio/PluginHost/ProcessorIOMapSerializer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio::PluginHost
{

using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;

namespace
{

// One direction of the map: the "<prefix>Count" length and one entry per index.
class CChannelArray : public virtual Serialization::ISerializable
{
public:
    CChannelArray(const char* prefix, std::vector<int> entries) : prefix(prefix), entries(std::move(entries)) {}

    bool Serialize(IWriteDataStream& stream) const override
    {
        // Writes go on after a failure; `ok` only remembers that one of them failed.
        bool ok = stream.WriteInt((prefix + "Count").c_str(), static_cast<int>(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            ok = stream.WriteInt((prefix + std::to_string(i)).c_str(), entries[i]) && ok;
        return ok;
    }

    // Reads into the current entries (their length is the direction's count); a stored
    // length beyond the cap or an entry out of range refuses the array.
    bool DeSerialize(const IReadDataStream& stream) override
    {
        ran = true;
        int stored = 0;
        const bool hasCount = stream.ReadInt((prefix + "Count").c_str(), &stored);
        // Accepts 0 to 256; a count of 300, for instance, refuses the array before any entry is
        // read.
        if (hasCount && (stored < 0 || stored > CProcessorIOMapSerializer::MaxChannels))
        {
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "Channel map: %s count %d is out of range; map ignored", prefix.c_str(), stored);
            refused = true;
            return false;
        }
        // A full stream must carry the count; without it the entries stay as they were and the
        // array is reported incomplete, not refused.
        if (!hasCount && !stream.IsPartial())
            return false;
        // The stored length never grows the list. With two entries, a stored 6 reads indices 0 and
        // 1, while a stored 1 reads index 0 and leaves entry 1 as it was. A partial stream without
        // a count tries every entry.
        const int count = hasCount ? std::min(stored, static_cast<int>(entries.size())) : int(entries.size());
        for (int i = 0; i < count; ++i)
        {
            int channel = -1;
            if (!stream.ReadInt((prefix + std::to_string(i)).c_str(), &channel))
            {
                // In a full read a missing entry becomes -1; in a partial read it keeps its
                // current channel.
                if (!stream.IsPartial())
                    entries[i] = -1;
                continue;
            }
            // Valid entries are -1 to 255.
            if (channel < -1 || channel >= CProcessorIOMapSerializer::MaxChannels)
            {
                CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                             "Channel map: %s%d = %d is out of range; map ignored", prefix.c_str(), i,
                                             channel);
                refused = true;
                return false;
            }
            entries[i] = channel;
        }
        return true;
    }

    std::string prefix;
    std::vector<int> entries;
    bool ran = false;
    // Kept apart from DeSerialize's return value, which is also false when a full stream merely
    // lacks the count.
    bool refused = false;
};

std::vector<int> InputEntries(const DSP::CProcessorIOMap& map)
{
    // A negative count gives an empty list, since converting -1 to size_t would ask for an
    // enormous one.
    std::vector<int> entries(static_cast<size_t>(std::max(map.GetInputsCount(), 0)));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = map.GetInputChannel(static_cast<int>(i));
    return entries;
}

std::vector<int> OutputEntries(const DSP::CProcessorIOMap& map)
{
    std::vector<int> entries(static_cast<size_t>(std::max(map.GetOutputsCount(), 0)));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = map.GetOutputChannel(static_cast<int>(i));
    return entries;
}

// -1 is allowed besides 0 to 256; it is the count for which no channel array is written or read.
bool ValidCount(int count) { return count >= -1 && count <= CProcessorIOMapSerializer::MaxChannels; }

} // namespace

bool CProcessorIOMapSerializer::Serialize(IWriteDataStream& stream) const
{
    const DSP::CProcessorIOMap& source = *constMap;
    bool ok = stream.WriteInt("inputsCount", source.GetInputsCount());
    ok = stream.WriteInt("outputsCount", source.GetOutputsCount()) && ok;
    // A direction with a negative count has no entries to store, so its array is left out of the
    // stream.
    if (source.GetInputsCount() >= 0)
        ok = stream.WriteObject("inputsMap", CChannelArray("in", InputEntries(source))) && ok;
    if (source.GetOutputsCount() >= 0)
        ok = stream.WriteObject("outputsMap", CChannelArray("out", OutputEntries(source))) && ok;
    ok = stream.WriteBool("muteUnusedChannels", source.GetMuteUnusedChannels()) && ok;
    return ok;
}

bool CProcessorIOMapSerializer::DeSerialize(const IReadDataStream& stream)
{
    ran = true;
    refused = false;
    // The constructor taking a const map leaves `map` null, so such a serializer can only write.
    if (map == nullptr)
        return false;
    const bool partial = stream.IsPartial();
    bool complete = true;

    // All changes go into this copy. A partial read must begin with the target's values because
    // absent keys keep them.
    DSP::CProcessorIOMap result = partial ? *map : DSP::CProcessorIOMap();
    int inputs = result.GetInputsCount();
    int outputs = result.GetOutputsCount();
    // The read stands left of `&&` so that it runs even after an earlier key was missing.
    complete = stream.ReadInt("inputsCount", &inputs) && complete;
    complete = stream.ReadInt("outputsCount", &outputs) && complete;
    // Checked before the setters so that an out-of-range count never sizes the map or the entry
    // lists.
    if (!ValidCount(inputs) || !ValidCount(outputs))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "Channel map: counts %d x %d are out of range; map ignored", inputs, outputs);
        refused = true;
        return false;
    }
    // Must precede the array reads, whose entry lists take their length from the counts in
    // `result`.
    result.SetInputsCount(inputs);
    result.SetOutputsCount(outputs);

    // One direction's array into `result`; false when it was refused.
    auto readArray = [&](const char* key, const char* prefix, std::vector<int> entries,
                         void (DSP::CProcessorIOMap::*setChannel)(int, int)) {
        // Begins with the channels `result` holds at its new counts, so entries the stream does
        // not supply have a value to keep.
        CChannelArray array(prefix, std::move(entries));
        // A missing array only clears `complete`; a refused one is recognised by its flag and
        // abandons the whole map.
        complete = stream.ReadObject(key, array) && complete;
        if (array.refused)
            return false;
        for (size_t i = 0; i < array.entries.size(); ++i)
            (result.*setChannel)(static_cast<int>(i), array.entries[i]);
        return true;
    };
    // A negative count skips the array and counts as read, without affecting `complete`.
    const bool inputsRead =
        inputs < 0 || readArray("inputsMap", "in", InputEntries(result), &DSP::CProcessorIOMap::SetInputChannel);
    const bool outputsRead =
        outputs < 0 || readArray("outputsMap", "out", OutputEntries(result), &DSP::CProcessorIOMap::SetOutputChannel);
    if (!inputsRead || !outputsRead)
    {
        refused = true;
        return false;
    }

    bool mute = result.GetMuteUnusedChannels();
    // A full stream without the key turns muting off, whatever a default map holds; a partial one
    // keeps the target's setting.
    if (!stream.ReadBool("muteUnusedChannels", &mute))
    {
        complete = false;
        if (!partial)
            mute = false;
    }
    result.SetMuteUnusedChannels(mute);

    *map = result;
    // Reached after the target was replaced, so false here means that keys were missing from a
    // full stream, not that the map was refused.
    return complete || partial;
}

} // namespace Velmo::Audio::PluginHost
