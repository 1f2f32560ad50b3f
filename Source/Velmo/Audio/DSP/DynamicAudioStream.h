#pragma once

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Audio::DSP
{

// A contiguous channel (stride 1) that owns a resizable sample buffer. Marking it silent, or
// taking it out of silence, zero-fills the samples: at once, or with deferred clear at the
// next pointer access. Samples added by SetSize are zeros. Copyable (copies the samples);
// only SetSize allocates, so buffers are sized before the audio thread uses them. Final, so
// that calls on a buffer of known type skip the virtual dispatch.
class CDynamicAudioStream final : public virtual IAudioStream
{
public:
    CDynamicAudioStream() = default;
    CDynamicAudioStream(const CDynamicAudioStream& source);
    // Copies the samples, the silent flag and a pending zero-fill; the deferred-clear
    // setting stays this stream's own.
    CDynamicAudioStream& operator=(const CDynamicAudioStream& source);

    // Null for an empty stream. Inline: callers holding the final type call them directly.
    float* GetSamplesForWrite() override
    {
        PerformPendingClear();
        silent = false;
        return samples.size > 0 ? samples.data : nullptr;
    }
    const float* GetSamples() override
    {
        PerformPendingClear();
        return samples.size > 0 ? samples.data : nullptr;
    }
    SLayout GetLayout() override
    {
        PerformPendingClear();
        return {samples.size > 0 ? samples.data : nullptr, samples.size, 1};
    }
    int GetLength() const override { return samples.size; }
    int GetStride() const override { return 1; }
    bool IsSilent() const override { return silent; }
    void SetSilent(bool value) override;
    void SilenceFirst(int n) override;

    // Growing first takes the stream out of silence; the first samples are kept and the new
    // ones are zeros. The capacity shrinks only when allowed.
    void SetSize(int count, bool allowShrink = false)
    {
        // The usual call on the audio thread: every block sizes its buffers to the block again.
        if (count != samples.size || allowShrink || count < 0)
            Resize(count, allowShrink);
    }
    // Writes zeros over the whole length and settles a pending zero-fill; silence unchanged.
    void ZeroSamples();
    // With deferred clear, silence changes zero-fill at the next access instead of at once.
    void SetDeferredClear(bool value) { deferredClear = value; }

    bool deferredClear = false;
    Core::TDynamicVector<float, Core::CStepGrowthStrategy, Core::TMemoryCopier> samples;
    bool silent = false;
    bool clearPending = false;

private:
    void Resize(int count, bool allowShrink);
    void PerformPendingClear()
    {
        if (clearPending)
            ZeroSamples();
    }
};

} // namespace Velmo::Audio::DSP
