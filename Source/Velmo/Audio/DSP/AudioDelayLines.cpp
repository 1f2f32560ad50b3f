/*
 * Runs each channel through a ring buffer, so that what is read is what was written a set number
 * of samples earlier. Process feeds input and writes output, Drain feeds zeros to bring out the
 * remainder, and Push only feeds. Process and Push reset the shared drained counter, which Drain
 * uses to tell when the longest delay has run out. The cleared flag of a line lets undelayed
 * channels skip needless zeroing and in-place blocks return early.
 */
#include "Velmo/Audio/DSP/AudioDelayLines.h"

#include <algorithm>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

namespace Velmo::Audio::DSP
{

namespace
{

// Samples of the stream that a loop over n may touch: a constant (stride 0) stream holds any
// number, a stream without memory none.
int Reach(const IAudioStream& stream, const float* samples, int n)
{
    if (!samples)
        return 0;
    return stream.GetStride() == 0 ? n : std::min(n, stream.GetLength());
}

} // namespace

CAudioDelayLines::CAudioDelayLines(int channelsCount)
{
    lines.SetSize(channelsCount);
}

void CAudioDelayLines::ClearLine(CAudioDelayLine& line)
{
    line.ring.Clear();
    line.cleared = true;
}

void CAudioDelayLines::ApplyCapacity(CAudioDelayLine& line, int n) const
{
    // With a minimum of 0, a delay of 100 gives a ring of 128. The lower bound of 2 keeps even an
    // undelayed line supplied with storage.
    const int wanted = Core::TCircularBuffer<float>::RoundedSize(std::max({n, minimumCapacity, 2}));
    if (line.ring.size == wanted)
        return;
    line.ring.SetCount(wanted);
    ClearLine(line);
}

void CAudioDelayLines::Init(int minimum, int channelsCount)
{
    if (channelsCount >= 0)
        lines.SetSize(channelsCount);
    minimumCapacity = std::max(minimum, 0);
    for (int c = 0; c < lines.GetSize(); ++c)
    {
        ApplyCapacity(lines[c], minimumCapacity);
        // ApplyCapacity leaves a ring of unchanged size alone, so the explicit clear is what
        // removes its old samples. Delays are kept but don't count towards the size; one above the
        // minimum has to be set after Init.
        ClearLine(lines[c]);
    }
}

void CAudioDelayLines::SetDelay(int delay)
{
    delay = std::max(delay, 0);
    for (int c = 0; c < lines.GetSize(); ++c)
    {
        lines[c].delay = delay;
        // A ring that keeps its size keeps its contents: going from 100 to 120 with a minimum of 0
        // stays at 128, and only the read position moves.
        ApplyCapacity(lines[c], delay);
    }
}

void CAudioDelayLines::SetDelay(int channel, int delay)
{
    // Indices wrap with the ring's mask, so a delay beyond the ring's size comes out shortened: 10
    // in a ring of 8 acts as 2.
    if (channel >= 0 && channel < lines.GetSize())
        lines[channel].delay = std::max(delay, 0);
}

void CAudioDelayLines::Clear()
{
    for (int c = 0; c < lines.GetSize(); ++c)
        ClearLine(lines[c]);
}

void CAudioDelayLines::RunLine(CAudioDelayLine& line, IAudioStream* input, IAudioStream& output, int n)
{
    line.cleared = false;
    Core::TCircularBuffer<float>& ring = line.ring;
    // The rings of lines that were never sized have no storage to delay through: their
    // output is silence.
    if (!ring.samples)
    {
        SilenceStream(output, n);
        return;
    }
    // Reading the input first completes its own deferred zero-fill before the output (which
    // may be the same stream) is taken for writing.
    const float* x = input ? input->GetSamples() : nullptr;
    const int inStride = input ? input->GetStride() : 0;
    const int inReach = input ? Reach(*input, x, n) : 0;
    float* y = output.GetSamplesForWrite();
    const int outStride = output.GetStride();
    const int count = Reach(output, y, n);
    float* samples = ring.samples;
    const int mask = ring.mask;
    const int delay = line.delay;
    int w = ring.writeIndex;
    for (int k = 0; k < count; ++k)
    {
        // Input shorter than the block continues as zeros. The input sample is fetched before y is
        // written, which is what allows both to be the same stream.
        const float in = k < inReach ? x[k * inStride] : 0.0f;
        // Here w is the slot written last, so a delay of 1 reads slot w itself. Reading comes
        // before writing so that a delay equal to the ring's size works: with size 4, delay 4 and
        // w = 0 the index is -3 & 3 = 1, the oldest sample, which the write to slot 1 then
        // replaces.
        const float r = samples[(w - delay + 1) & mask];
        w = (w + 1) & mask;
        samples[w] = in;
        y[k * outStride] = r;
    }
    ring.writeIndex = w;
}

void CAudioDelayLines::Process(const CFilterProcessContext& context)
{
    if (!context.inputs)
    {
        Drain(context);
        return;
    }
    if (!context.outputs)
        return;
    Containers::IVector<IAudioStream>& inputs = *context.inputs;
    Containers::IVector<IAudioStream>& outputs = *context.outputs;
    const int n = std::max(context.samplesCount, 0);
    // New input restarts the count, so a later Drain again runs for the full delay.
    drained = 0;
    const int withOutputs = std::min(lines.GetSize(), outputs.GetCount());
    const int processed = std::min(withOutputs, inputs.GetCount());
    if (&inputs == &outputs)
    {
        // In place with no delay and nothing left in the rings: every stream stays as it is.
        bool passThrough = true;
        // A line whose delay went to 0 but whose ring still holds samples fails this test, so the
        // loop below gets to clear it. In place both channel counts are equal, so returning early
        // leaves no further output to silence.
        for (int c = 0; c < processed && passThrough; ++c)
            passThrough = lines[c].delay < 1 && lines[c].cleared;
        if (passThrough)
            return;
    }
    for (int c = 0; c < processed; ++c)
    {
        IAudioStream* input = inputs.GetAt(c);
        IAudioStream* output = outputs.GetAt(c);
        if (!input || !output)
            continue;
        CAudioDelayLine& line = lines[c];
        if (line.delay < 1)
        {
            // Without this, old samples would come out once the line gets a delay again.
            if (!line.cleared)
                ClearLine(line);
            CopyStream(*input, *output, n);
        }
        else
            RunLine(line, input, *output, n);
    }
    for (int c = processed; c < withOutputs; ++c)
        if (IAudioStream* output = outputs.GetAt(c))
            output->SetSilent(true);
}

bool CAudioDelayLines::Drain(const CFilterProcessContext& context)
{
    if (!context.outputs)
        return false;
    Containers::IVector<IAudioStream>& outputs = *context.outputs;
    const int n = std::max(context.samplesCount, 0);
    const int count = std::min(lines.GetSize(), outputs.GetCount());
    bool pending = false;
    for (int c = 0; c < count; ++c)
    {
        IAudioStream* output = outputs.GetAt(c);
        if (!output)
            continue;
        CAudioDelayLine& line = lines[c];
        if (line.delay < 1)
        {
            if (!line.cleared)
                ClearLine(line);
            SilenceStream(*output, n);
        }
        else
        {
            RunLine(line, nullptr, *output, n);
            // The count is the one from before this block, so true means this block could still
            // carry delayed input. With a delay of 100 and blocks of 64, the calls see 0, 64 and
            // 128 and return true, true, false.
            if (drained < line.delay)
                pending = true;
        }
    }
    if (pending)
        drained += n;
    return pending;
}

void CAudioDelayLines::Push(const CFilterProcessContext& context)
{
    if (!context.inputs)
        return;
    Containers::IVector<IAudioStream>& inputs = *context.inputs;
    const int n = std::max(context.samplesCount, 0);
    drained = 0;
    const int count = std::min(lines.GetSize(), inputs.GetCount());
    for (int c = 0; c < count; ++c)
    {
        IAudioStream* input = inputs.GetAt(c);
        CAudioDelayLine& line = lines[c];
        Core::TCircularBuffer<float>& ring = line.ring;
        if (!input || !ring.samples)
            continue;
        const float* x = input->GetSamples();
        const int stride = input->GetStride();
        const int reach = Reach(*input, x, n);
        int w = ring.writeIndex;
        // All n steps are taken even when the input is shorter, so the ring's timeline advances by
        // the whole block. If n exceeds the ring's size, only the latest samples remain.
        for (int k = 0; k < n; ++k)
        {
            w = (w + 1) & ring.mask;
            ring.samples[w] = k < reach ? x[k * stride] : 0.0f;
        }
        ring.writeIndex = w;
        line.cleared = false;
    }
}

} // namespace Velmo::Audio::DSP
