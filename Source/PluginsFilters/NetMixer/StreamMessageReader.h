#pragma once

// The server's fast reader of the "Stream" message that arrives with every packet: one pass
// over the payload, with the structure checked as the data-object parser checks it, that finds
// the audio in place. Float channels are copied straight from the payload into one interleaved
// buffer kept between messages (the resampler's layout: it reads them there without another
// copy); a WavPack block is handed out where it lies. Nothing is allocated once the buffer has
// grown to the packet size.
//
// It takes only the steady-state form: "msgType" "Stream", the audio as "wpsAudio" or as an
// "audio" object of separate channels with increment 1 (or silent) or of one interleaved
// buffer of them all, and no header key and no MIDI. Anything else (the first message of a connection, MIDI, other layouts, a key
// given twice, a value out of the network limits, a malformed object) reads as NotHandled,
// and the caller parses the message as a data object; so the two paths never disagree.
//
// One thread at a time. Not copyable.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"

namespace Velmo::Audio::IO::TCPIO
{

class CStreamMessageReader
{
public:
    enum EResult
    {
        NotHandled, // parse the message as a data object instead
        Audio,      // GetStreams, GetSampleRate, GetSamplesCount hold the block
        WavPack,    // GetWavPackBlock holds the block, inside the payload
    };

    CStreamMessageReader() = default;
    CStreamMessageReader(const CStreamMessageReader&) = delete;
    CStreamMessageReader& operator=(const CStreamMessageReader&) = delete;

    EResult Read(const char* payload, size_t length);

    // After Audio: one stream per channel, all in one interleaved buffer (stride = channel
    // count; silent channels: no samples), valid until the next Read. NaN and infinite samples
    // are already 0.
    DSP::CAudioStreams& GetStreams() { return streams; }
    double GetSampleRate() const { return sampleRate; }
    int GetSamplesCount() const { return samplesCount; }
    // Non-finite samples the last Read replaced by 0.
    uint64_t GetNonFiniteCount() const { return nonFinite; }
    // After WavPack: the block's bytes inside the payload given to Read.
    const char* GetWavPackBlock() const { return wavpack; }
    size_t GetWavPackSize() const { return wavpackSize; }

private:
    struct SValue
    {
        unsigned char type = 0;
        const char* bytes = nullptr; // the value's bytes; for an object, its image
        uint64_t length = 0;         // bytes; for an object, the image's size
    };
    struct SChannel
    {
        SValue silent, increment, samples, offset;
    };

    // Checks the object image at `data` (as the data-object parser does) and returns its size,
    // or 0 when it would be refused. `visit` (may be null) sees every entry of this level.
    template <class Visit>
    static uint64_t Scan(const char* data, uint64_t available, unsigned depth, Visit* visit);
    bool TakeAudio(const SValue& object);

    double sampleRate = 0.0;
    int samplesCount = 0;
    uint64_t nonFinite = 0;
    const char* wavpack = nullptr;
    size_t wavpackSize = 0;
    std::vector<SChannel> channels;
    int touched = 0; // entries of `channels` the last message set
    std::vector<float> samples;
    std::vector<DSP::CAudioStream> views;
    DSP::CAudioStreams streams{0, nullptr, false};
};

} // namespace Velmo::Audio::IO::TCPIO
