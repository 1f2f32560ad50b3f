#include "Velmo/Audio/DSP/Filters/FileRecorderWriter.h"

#include <algorithm>
#include <cstddef>

namespace Velmo::Audio::DSP::Filters
{

void CFileRecorderWriter::SetFormat(int channelsCount, uint32_t rate, int bufferFrames)
{
    channels = std::max(channelsCount, 1);
    sampleRate = rate;
    capacity = std::max(bufferFrames, 1);
    buffer.assign(size_t(capacity) * size_t(channels), 0.0f);
}

bool CFileRecorderWriter::Open(int descriptor, int offset)
{
    Close();
    pending = offset;
    openingOffset = offset;
    postRoll = false;
    failed = false;
    if (!file.OpenRecording(descriptor, channels, sampleRate))
        return false;
    if (offset < 0)
    {
        for (int left = -offset; left > 0;)
        {
            const int count = std::min(left, capacity);
            WriteFrames(nullptr, 0, count);
            left -= count;
        }
        pending = 0;
    }
    return true;
}

void CFileRecorderWriter::StartPostRoll()
{
    if (postRoll)
        return;
    postRoll = true;
    pending = openingOffset > 0 ? -openingOffset : 0;
    openingOffset = 0;
}

void CFileRecorderWriter::Write(Containers::IVector<IAudioStream>& streams, int start, int n, bool silent)
{
    if (!IsOpen() || n < 1)
        return;
    Containers::IVector<IAudioStream>* source = silent ? nullptr : &streams;
    if (postRoll)
    {
        // Exactly the offset's samples, then the file is done.
        const int count = std::min(n, -pending);
        if (count > 0)
            WriteFrames(source, start, count);
        pending += std::max(count, 0);
    }
    else if (pending > 0)
    {
        if (pending >= n)
        {
            pending -= n;
            return;
        }
        WriteFrames(source, start + pending, n - pending);
        pending = 0;
    }
    else
        WriteFrames(source, start, n);
}

void CFileRecorderWriter::WriteFrames(Containers::IVector<IAudioStream>* streams, int start, int count)
{
    if (count > capacity)
    {
        capacity = count;
        buffer.assign(size_t(capacity) * size_t(channels), 0.0f);
    }
    // Channel c of frame f goes to buffer[f * channels + c]; missing or silent channels are 0.
    for (int c = 0; c < channels; ++c)
    {
        IAudioStream* stream = streams && c < streams->GetCount() ? streams->GetAt(c) : nullptr;
        const float* samples = stream && !stream->IsSilent() ? stream->GetSamples() : nullptr;
        const int stride = stream ? stream->GetStride() : 0;
        const int available = stream ? (stride == 0 ? start + count : stream->GetLength()) : 0;
        for (int f = 0; f < count; ++f)
        {
            const int k = start + f;
            buffer[size_t(f) * size_t(channels) + size_t(c)] =
                samples && k < available ? samples[std::ptrdiff_t(k) * stride] : 0.0f;
        }
    }
    if (file.WriteFrames(buffer.data(), uint64_t(count)) != uint64_t(count))
        failed = true;
}

bool CFileRecorderWriter::Close()
{
    if (!file.IsOpen())
        return !failed;
    const bool ok = file.Close() && !failed;
    failed = !ok;
    return ok;
}

} // namespace Velmo::Audio::DSP::Filters
