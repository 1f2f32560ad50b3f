#include "PluginsFilters/NetMixer/DriftConverter.h"

#include <samplerate.h>

#include "Velmo/Audio/DSP/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

// The most the ratio departs from 1 while the phase is steered back onto a whole sample
// before a hand-back (under 2 cents for a few blocks), and how close to a whole sample the
// phase must come: a jump of 1e-5 sample is far below hearing at any frequency.
constexpr double MaxSteer = 0.001;
constexpr double PhaseTolerance = 1e-5;
// History fed ahead of the aligned sample when priming, beyond the converter's delay: the
// filter's zero start has left the outputs kept by then.
constexpr int PrimePad = 8;


} // namespace

CDriftConverter::CDriftConverter(int channels, int quality, bool midStream)
    : channels(std::max(channels, 0)), quality(quality),
      ring(size_t(this->channels) * RingFrames, 0.0f), scratchIn(size_t(this->channels) * ChunkFrames, 0.0f),
      scratchOut(size_t(this->channels) * ChunkFrames * 2, 0.0f)
{
    if (this->channels == 0)
        return;
    int error = 0;
    state = src_new(DSP::ResamplerConverterType(quality), this->channels, &error);
    if (!state)
        return;
    // The delay at ratio 1: frames fed, one at a time, until the first output frame.
    long used = 0, generated = 0;
    for (int call = 0; call < ChunkFrames && generated == 0; ++call)
    {
        SRC_DATA data{};
        data.data_in = scratchIn.data();
        data.data_out = scratchOut.data();
        data.input_frames = 1;
        data.output_frames = 1;
        data.src_ratio = 1.0;
        if (src_process(state, &data) != 0)
            break;
        used += data.input_frames_used;
        generated += data.output_frames_gen;
    }
    converterDelay = generated > 0 ? int(used - generated) : 0;
    src_reset(state);
    // From the start of a stream the output lags by the converter's delay, passing through or
    // not; taken into a running stream it passes through without lag until it converts.
    hold = midStream ? 0 : std::min(converterDelay, RingFrames / 4);
    lag = hold;
    unprimed = midStream;
}

CDriftConverter::~CDriftConverter()
{
    if (state)
        src_delete(state);
}

int CDriftConverter::MaxOutput(int n, double ratio)
{
    const double scaled = std::ceil(double(std::max(n, 0)) * std::max(ratio, 1.0) * (1.0 + 2.0 * MaxSteer));
    return int(std::min(scaled, 1e9)) + 2 * ChunkFrames;
}

void CDriftConverter::Remember(const float* const* inputs, const int* strides, int offset, int m)
{
    const int first = int(total & (RingFrames - 1));
    const int head = std::min(m, RingFrames - first);
    for (int c = 0; c < channels; ++c)
    {
        float* to = ring.data() + size_t(c) * RingFrames;
        const int stride = strides[c];
        const float* in = inputs[c] ? inputs[c] + std::ptrdiff_t(offset) * stride : nullptr;
        if (!in)
        {
            std::fill(to + first, to + first + head, 0.0f);
            std::fill(to, to + (m - head), 0.0f);
        }
        else if (stride == 1)
        {
            std::memcpy(to + first, in, size_t(head) * sizeof(float));
            std::memcpy(to, in + head, size_t(m - head) * sizeof(float));
        }
        else
            for (int k = 0; k < m; ++k)
                to[(first + k) & (RingFrames - 1)] = in[std::ptrdiff_t(k) * stride];
    }
    total += m;
}

void CDriftConverter::Recall(int64_t from, int m)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* history = ring.data() + size_t(c) * RingFrames;
        float* to = scratchIn.data() + c;
        for (int k = 0; k < m; ++k)
            to[size_t(k) * size_t(channels)] = history[(from + k) & (RingFrames - 1)];
    }
}

void CDriftConverter::Emit(const float* interleaved, int frames, float* const* outputs, int capacity, int& written)
{
    const int count = std::min(frames, capacity - written);
    if (count <= 0)
        return;
    for (int c = 0; c < channels; ++c)
        if (float* to = outputs[c])
            for (int k = 0; k < count; ++k)
                to[written + k] = interleaved[size_t(k) * size_t(channels) + size_t(c)];
    written += count;
}

bool CDriftConverter::Convert(int64_t from, int m, double ratio, float* const* outputs, int capacity, int& written)
{
    if (ratio != ratioNow)
    {
        // A step, not the library's ramp across the call: the phase stays what `lag` says.
        if (src_set_ratio(state, ratio) != 0)
            return false;
        ratioNow = ratio;
    }
    const int outFrames = int(scratchOut.size()) / channels;
    int used = 0;
    // The library may take the whole chunk in before it has given out what follows from it
    // (a ratio well above 1 fills the output first): it is asked again until it has no more.
    bool full = false;
    while (used < m || full)
    {
        SRC_DATA data{};
        data.data_in = scratchIn.data() + size_t(used) * size_t(channels);
        data.data_out = scratchOut.data();
        data.input_frames = m - used;
        data.output_frames = outFrames;
        data.src_ratio = ratio;
        if (src_process(state, &data) != 0)
            return false;
        const int u = int(data.input_frames_used), p = int(data.output_frames_gen);
        if (u == 0 && p == 0)
            return used >= m;
        full = p == outFrames;
        // Where the first output of this call lies in the stream: outputs before its first
        // sample are the converter's zero start, not the stream's audio, and are not written.
        const double first = double(from + used) - lag;
        used += u;
        lag += double(u) - double(p) / ratio;
        int dropped = std::min(skip, p);
        skip -= dropped;
        if (first < 0.0)
            dropped = std::clamp(int(std::ceil(-first * ratio - 1e-9)), dropped, p);
        Emit(scratchOut.data() + size_t(dropped) * size_t(channels), p - dropped, outputs, capacity, written);
    }
    return true;
}

bool CDriftConverter::Engage(float* const* outputs, int capacity, int& written)
{
    const int length = std::min(hold + converterDelay + PrimePad, ChunkFrames);
    Recall(total - length, length);
    if (src_reset(state) != 0 || src_set_ratio(state, 1.0) != 0)
        return false;
    ratioNow = 1.0;
    // Output j of the primed converter is the history sample at total - length + j; the
    // first one to keep is the one `hold` frames before the end, where the pass-through
    // stopped. Outputs beyond it (a hold above the converter's delay) are written now.
    skip = length - hold;
    lag = 0.0; // the primed frames are counted in `total` already
    converting = true;
    return Convert(total - length, length, 1.0, outputs, capacity, written);
}

int CDriftConverter::Release(float* const* outputs, int offset, int capacity)
{
    if (!state || converting)
        return 0;
    const int count = int(std::clamp<int64_t>(std::min<int64_t>(hold, total), 0, std::max(capacity - offset, 0)));
    const int64_t from = total - count;
    for (int c = 0; c < channels; ++c)
        if (float* to = outputs[c])
        {
            const float* history = ring.data() + size_t(c) * RingFrames;
            for (int k = 0; k < count; ++k)
                to[offset + k] = history[(from + k) & (RingFrames - 1)];
        }
    hold = 0;
    lag = 0.0;
    return count;
}

int CDriftConverter::Process(const float* const* inputs, const int* strides, int n, double ratio, float* const* outputs,
                             int capacity)
{
    if (!state || n <= 0 || !std::isfinite(ratio) || !src_is_valid_ratio(ratio))
        return 0;
    int written = 0;
    for (int offset = 0; offset < n; offset += ChunkFrames)
    {
        const int m = std::min(ChunkFrames, n - offset);
        const bool onSample = skip == 0 && std::fabs(lag - std::round(lag)) <= PhaseTolerance;
        // A converter taken into a running stream primes on that stream, not on silence before it.
        unprimed = unprimed && total < int64_t(hold + converterDelay + PrimePad);
        const bool pass = (ratio == 1.0 || unprimed) && (!converting || onSample);
        if (!pass && !converting && !Engage(outputs, capacity, written))
            return written;
        Remember(inputs, strides, offset, m);
        if (pass)
        {
            if (converting)
            {
                // The phase sits on a whole sample: the held-back frames are the ones the
                // converter had not given out yet.
                converting = false;
                hold = std::clamp(int(std::lround(lag)), 0, ChunkFrames - converterDelay - PrimePad);
                ratioNow = 1.0;
            }
            lag = hold;
            // At the start of a stream the frames held back come before its first sample:
            // the output begins on that sample, shorter by what is held back, never on silence.
            const int64_t start = total - m - hold;
            const int before = int(std::clamp<int64_t>(-start, 0, m));
            const int from = int((start + before) & (RingFrames - 1));
            const int count = std::max(std::min(m - before, capacity - written), 0);
            const int head = std::min(count, RingFrames - from);
            for (int c = 0; c < channels; ++c)
                if (float* to = outputs[c])
                {
                    const float* history = ring.data() + size_t(c) * RingFrames;
                    std::memcpy(to + written, history + from, size_t(head) * sizeof(float));
                    std::memcpy(to + written + head, history, size_t(count - head) * sizeof(float));
                }
            written += count;
            continue;
        }
        Recall(total - m, m);
        // Outputs still to drop after priming sit one sample apart: converted at ratio 1. A
        // hand-back asked for steers the phase onto the nearest whole sample first.
        double r = ratio;
        if (skip > 0)
            r = 1.0;
        else if (ratio == 1.0)
            r = 1.0 + std::clamp(-(lag - std::round(lag)) / double(m), -MaxSteer, MaxSteer);
        if (!Convert(total - m, m, r, outputs, capacity, written))
            return written;
    }
    return written;
}

} // namespace Velmo::Audio::IO::TCPIO
