#pragma once

// The serialized form of an audio data block, as named values: "channelsCount",
// "samplesCount", "sampleRate", "interleaved", then either the whole interleaved buffer
// ("samples", or "silent" and "interleavedDataLength" when every channel is silent) or one
// "audioChannel<N>Samples" value per channel, with each channel's "audioChannel<N>Silent",
// "audioChannel<N>Increment" and, when interleaved, "audioChannel<N>Offset". Saved state,
// model files and network messages all use it.

#include <memory>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/AudioData.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serializable.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Audio
{

// True when every write succeeded; false for a null block.
bool WriteAudioData(Serialization::IWriteDataStream& stream, const DSP::IAudioData* data);

// A new block read from the stream, or null. When the stream is a partial read and
// `defaults` is given, every missing value is taken from `defaults`; otherwise every value
// the layout needs must be present. Outside input: counts, lengths, offsets and strides are
// checked against the data present and against MaxAudioDataChannels / GetMaxAudioDataBytes,
// so that every view of the result lies inside its buffer, and declared lengths are checked
// against the sample values present before any buffer is made (zeros that no value backs,
// such as silent channels, are bounded per record). NaN and infinite samples become 0, with a
// log line. Anything else, and a lack of memory, is refused with a log line.
std::unique_ptr<CAudioData> ReadAudioData(const Serialization::IReadDataStream& stream,
                                          const DSP::IAudioData* defaults);

// One audio data block as a serializable object: writing writes the block (and fails without
// one); reading lets go of the held block and makes a new one from the stream (null and false
// when refused). One thread at a time; not copyable.
class CAudioDataSerializer : public virtual Serialization::ISerializable
{
public:
    // `data` (may be null) is written, not owned.
    explicit CAudioDataSerializer(const DSP::IAudioData* data = nullptr) : data(data) {}
    CAudioDataSerializer(const CAudioDataSerializer&) = delete;
    CAudioDataSerializer& operator=(const CAudioDataSerializer&) = delete;

    bool Serialize(Serialization::IWriteDataStream& stream) const override { return WriteAudioData(stream, data); }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    const DSP::IAudioData* Get() const { return data; }
    // The block read last (null when none was), now the caller's.
    std::unique_ptr<CAudioData> Release();

private:
    const DSP::IAudioData* data;
    std::unique_ptr<CAudioData> read;
};

} // namespace Velmo::Audio
