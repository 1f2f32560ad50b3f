// Feeds arbitrary named-value images (the form network messages and saved state carry) to
// ReadAudioData, complete and partial, under the product's own size limit: a few bytes
// declaring a huge block must be refused before anything of that size is allocated. Whatever
// block comes out must be safe to use in every way its users do: every sample of every view
// read (and finite), copied, written back and read again, converted to another rate.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Support/PartialView.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Serialization/MemDataObject.h"

using Velmo::Audio::CAudioData;
using Velmo::Serialization::CMemDataObject;
using Velmo::Tests::CPartialView;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads every sample of every view (the sanitizers catch a view outside its buffer).
double Touch(CAudioData& block)
{
    double sum = 0.0;
    auto& streams = block.GetStreams();
    for (int c = 0; c < streams.GetCount(); ++c)
    {
        auto* stream = streams.GetAt(c);
        const float* samples = stream->GetSamples();
        for (int k = 0; samples && k < stream->GetLength(); ++k)
        {
            const float sample = samples[int64_t(k) * stream->GetStride()];
            Check(std::isfinite(sample));
            sum += sample;
        }
    }
    return sum;
}

// Zeros a record may declare without samples behind them (the reader's own limit).
constexpr std::int64_t SilenceAllowance = std::int64_t(1) << 24;

// Floats every view of the block spans, an upper bound of what a record of it declares.
std::int64_t Floats(CAudioData& block)
{
    std::int64_t floats = 0;
    auto& streams = block.GetStreams();
    for (int c = 0; c < streams.GetCount(); ++c)
        floats += std::int64_t(streams.GetAt(c)->GetStride()) * streams.GetAt(c)->GetLength() + 1;
    return floats;
}

void Exercise(CAudioData& block)
{
    Touch(block);
    CAudioData copy(block);
    Touch(copy);
    CAudioData contiguous(static_cast<const Velmo::Audio::DSP::IAudioData&>(block));
    Touch(contiguous);

    CMemDataObject written;
    Check(Velmo::Audio::WriteAudioData(written, &block));
    std::unique_ptr<CAudioData> back = Velmo::Audio::ReadAudioData(written, nullptr);
    // A partial read may make more silence than a record of its own may declare (the defaults'
    // samples count towards the allowance): such a block is refused when read back alone.
    Check(back != nullptr || Floats(block) > SilenceAllowance);
    if (!back)
        return;
    Check(back->GetSamplesCount() == block.GetSamplesCount());
    Touch(*back);

    // Conversion costs grow with the length: only short blocks.
    if (block.GetSamplesCount() <= 512 && block.GetStreams().GetCount() <= 8)
        if (auto converted = Velmo::Audio::ResampleAudioData(block, block.GetSampleRate() * 1.5, 0))
            Touch(*converted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemDataObject values;
    std::uint64_t consumed = size;
    if (!values.LoadBinary(data, &consumed))
        return 0;

    std::unique_ptr<CAudioData> block = Velmo::Audio::ReadAudioData(values, nullptr);
    if (block)
        Exercise(*block);

    // The same values as a partial read over defaults: the block just read, or a fixed one.
    CAudioData fallback;
    fallback.sampleRate = 48000.0;
    fallback.SetLayout(4, 2);
    float* buffer = new float[8]{1, 2, 3, 4, 5, 6, 7, 8};
    for (int c = 0; c < 2; ++c)
        fallback.channels[c] = Velmo::Audio::DSP::CAudioStream(nullptr, 4, c, 2, false);
    fallback.channels[0].data = buffer;
    fallback.channels[0].owned = true;
    fallback.channels[1].data = buffer;
    const Velmo::Audio::DSP::IAudioData* defaults = block ? static_cast<CAudioData*>(block.get()) : &fallback;
    if (std::unique_ptr<CAudioData> partial = Velmo::Audio::ReadAudioData(CPartialView(values), defaults))
        Exercise(*partial);
    return 0;
}
