#pragma once

// One channel of 32-bit float samples, and the plain view that most audio data uses.
//
// Silence contract (every implementation): a stream marked silent reads as zeros, its
// samples being zeroed when it is marked or at the latest before the next GetSamples or
// GetSamplesForWrite returns; GetSamplesForWrite clears the mark, GetSamples never changes
// it; SetSilent with the current value does nothing. Producers mark a channel silent only
// when all of it is silent and write partial silence as zeros.
//
// Sample k of a stream lies at GetSamples() + k * GetStride(). A stride of 0 is a constant
// stream whose samples all alias one value. Streams carry no lock: one thread at a time, and
// since a read may complete a deferred zero-fill, even readers must not share a stream.

#include <cstdint>

namespace Velmo::Audio::DSP
{

// How many of a channel's first n samples exist to be written: its length at most (one
// sample for a constant channel, stride 0), none for a negative count.
inline int SamplesWithin(int n, int length, int stride)
{
    const int limit = stride == 0 ? 1 : (length > 0 ? length : 0);
    return n < limit ? n : limit;
}

class IAudioStream
{
public:
    // Completes a deferred zero-fill, clears the silent mark; the caller writes real samples.
    virtual float* GetSamplesForWrite() = 0;
    // Completes a deferred zero-fill; the silent mark is unchanged.
    virtual const float* GetSamples() = 0;
    virtual int GetLength() const = 0;
    // Distance between consecutive samples, in samples (1 contiguous, N for N interleaved
    // channels, 0 constant).
    virtual int GetStride() const = 0;
    virtual bool IsSilent() const = 0;
    virtual void SetSilent(bool silent) = 0;
    virtual ~IAudioStream() = default;

    // What GetSamples, GetLength and GetStride return, in one call (per-block set-up of
    // short blocks pays for every call).
    struct SLayout
    {
        const float* samples;
        int length;
        int stride;
    };
    virtual SLayout GetLayout()
    {
        const float* samples = GetSamples();
        return {samples, GetLength(), GetStride()};
    }
    // What SilenceStream(*this, n) does, in one call: marks the stream silent when n is its
    // length, else writes zeros over its first n samples (taking it out of silence).
    virtual void SilenceFirst(int n)
    {
        const int length = GetLength();
        if (n == length)
        {
            SetSilent(true);
            return;
        }
        float* samples = GetSamplesForWrite();
        const int stride = GetStride();
        const int count = SamplesWithin(n, length, stride);
        if (!samples)
            return;
        for (int k = 0; k < count; ++k)
            samples[int64_t(k) * stride] = 0.0f;
    }
};

// A view of one channel inside a float buffer: the channel starts at data + offset. It may
// own the buffer (array new), in which case it frees it. Several views may share one buffer
// (interleaved data: channel c has offset c and stride = channel count), exactly one of them
// owning it; the others must not outlive the owner. Marking it silent zero-fills at once.
//
// Copying an owning view copies the samples it can reach into a buffer of its own; copying a
// borrowing view shares the buffer.
class CAudioStream final : public virtual IAudioStream
{
public:
    CAudioStream() = default;
    CAudioStream(float* data, int length, int offset, int stride, bool owned);
    CAudioStream(const CAudioStream& source);
    CAudioStream& operator=(const CAudioStream& source);
    ~CAudioStream() override;

    float* GetSamplesForWrite() override
    {
        silent = false;
        return data ? data + offset : nullptr;
    }
    const float* GetSamples() override { return data ? data + offset : nullptr; }
    SLayout GetLayout() override { return {data ? data + offset : nullptr, length, stride}; }
    int GetLength() const override { return length; }
    int GetStride() const override { return stride; }
    bool IsSilent() const override { return silent; }
    void SetSilent(bool value) override;
    void SilenceFirst(int n) override;

    // Number of floats from the start of the buffer up to and including the channel's last
    // sample (at least offset + 1): what an owning copy allocates.
    int64_t GetBufferExtent() const;

    float* data = nullptr;
    int offset = 0;
    int length = 0;
    int stride = 1;
    bool owned = false;
    bool silent = false;

private:
    void CopyFrom(const CAudioStream& source);
    void Release();
};

} // namespace Velmo::Audio::DSP
