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

} // namespace Velmo::Audio
