#pragma once

// Delays each channel of a stream vector by its own whole number of samples, to line up
// paths of different latency. Each channel is a power-of-two ring with the read position a
// fixed distance behind the write position; a delay may reach the ring's size.
//
// Threads: one thread, no lock. Init and the all-channels SetDelay may allocate (they resize
// the rings) and belong outside real-time processing; the per-channel SetDelay, Process,
// Drain and Push never allocate. Copyable (copies the rings).

#include "Velmo/Audio/DSP/FilterProcessContext.h"
#include "Velmo/Core/Array.h"
#include "Velmo/Core/CircularBuffer.h"

namespace Velmo::Audio::DSP
{

// One channel's ring and delay.
struct CAudioDelayLine
{
    Core::TCircularBuffer<float> ring;
    int delay = 0;
    // The ring holds only zeros.
    bool cleared = true;
};

class CAudioDelayLines
{
public:
    explicit CAudioDelayLines(int channelsCount = 0);

    // A non-negative channel count resizes the line list (new lines: no delay). Every ring is
    // sized for the minimum capacity and cleared. Allocates.
    void Init(int minimumCapacity, int channelsCount);
    // Every channel gets the delay and its ring is sized for it (cleared when resized).
    // Allocates when a ring's size changes.
    void SetDelay(int delay);
    // One channel's delay; the ring is not resized, so the delay must fit the capacity set
    // before. An unknown channel is ignored.
    void SetDelay(int channel, int delay);
    // Zeros every ring.
    void Clear();

    // Delays the context's inputs into its outputs (they may be the same streams): channels
    // up to min(lines, inputs, outputs); further outputs, up to the line count, are marked
    // silent. Without inputs it drains.
    void Process(const CFilterProcessContext& context);
    // Writes the delayed remainder to the outputs as if the input were silent; true while
    // some channel still has delayed input to give.
    bool Drain(const CFilterProcessContext& context);
    // Feeds the inputs into the rings without producing output.
    void Push(const CFilterProcessContext& context);

    int GetChannelsCount() const { return lines.GetSize(); }
    int GetDelay(int channel) const { return lines[channel].delay; }
    int GetRingSize(int channel) const { return lines[channel].ring.size; }
    int GetMinimumCapacity() const { return minimumCapacity; }

private:
    // Sizes the ring for n samples: max(n, minimum capacity) raised to a power of two of at
    // least 2; a ring whose size changes is cleared.
    void ApplyCapacity(CAudioDelayLine& line, int n) const;
    static void ClearLine(CAudioDelayLine& line);
    // Runs n samples through a line with delay >= 1; a null input feeds zeros.
    static void RunLine(CAudioDelayLine& line, IAudioStream* input, IAudioStream& output, int n);

    Core::Array<CAudioDelayLine> lines;
    int minimumCapacity = 0;
    // Samples output since the input stopped.
    int drained = 0;
};

} // namespace Velmo::Audio::DSP
