#pragma once

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

// A constant silent stream of any length (stride 0) that costs one sample. Writes never
// reach what it reports: GetSamplesForWrite hands out a separate scratch value (zeroed on
// every call), so a filter writing into a shared silent stream cannot make every user of
// it read its output or turn it non-silent.
class CEmptyStream : public virtual IAudioStream
{
public:
    explicit CEmptyStream(int length = 0) : length(length) {}
    CEmptyStream(const CEmptyStream& source) : value(source.value), length(source.length) {}
    CEmptyStream& operator=(const CEmptyStream& source)
    {
        value = source.value;
        length = source.length;
        return *this;
    }

    float* GetSamplesForWrite() override
    {
        writeSink = 0.0f;
        return &writeSink;
    }
    const float* GetSamples() override { return &value; }
    int GetLength() const override { return length; }
    int GetStride() const override { return 0; }
    bool IsSilent() const override { return value == 0.0f; }
    void SetSilent(bool silent) override
    {
        if (silent)
            value = 0.0f;
    }

    float value = 0.0f;
    int length = 0;

private:
    float writeSink = 0.0f;
};

// `count` silent streams of one length, all the same CEmptyStream; nothing is allocated, so
// it is built on the stack for a block (silent input, missing channels, discarded output).
class CEmptyStreams : public virtual Containers::IVector<IAudioStream>
{
public:
    CEmptyStreams(int count, int length) : count(count), stream(length) {}
    CEmptyStreams(const CEmptyStreams& source) = default;
    CEmptyStreams& operator=(const CEmptyStreams& source) = default;

    int GetCount() const override { return count; }
    // Every index gives the one stream.
    const IAudioStream* GetAt(int index) const override { return &stream; }
    IAudioStream* GetAt(int index) override { return &stream; }

    virtual IAudioStream& GetStream() { return stream; }
    void SetCount(int value) { count = value; }
    void SetLength(int value) { stream.length = value; }

    int count = 0;
    CEmptyStream stream;
};

} // namespace Velmo::Audio::DSP
