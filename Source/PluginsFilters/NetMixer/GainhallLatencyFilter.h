#pragma once

// Folds several input busses of C channels onto one output bus, delaying every bus but the
// first by one common number of samples. In the mixer the first bus is the live sub-bus and
// the second the synced one, delayed so that it lines up with audio that arrives from other
// instances over the network.
//
// Threads: SetDelay and processing run on the same thread. SetDelay allocates only when the
// wanted power-of-two line size changes.

#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"

namespace PluginsFilters
{

class CGainhallLatencyFilter : public Velmo::Audio::DSP::CBaseCoreDSPFilter
{
public:
    // Longest delay accepted, in samples (about 44 s at 48 kHz); larger requests are clamped.
    static constexpr int MaxDelay = 1 << 21;

    CGainhallLatencyFilter(int channelsPerBus, int busses);
    CGainhallLatencyFilter(const CGainhallLatencyFilter& source) = default;
    CGainhallLatencyFilter& operator=(const CGainhallLatencyFilter&) = delete;

    IFilter* Clone() const override { return new CGainhallLatencyFilter(*this); }
    const Velmo::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override;
    const Velmo::Audio::DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }

    // Delay of every bus but the first, in samples (clamped to 0..MaxDelay). Lines are resized,
    // and then all cleared, only when the wanted size max(D + 1, 1024) rounded up to a power of
    // two changes.
    void SetDelay(int samples);
    int GetDelay() const { return delay; }
    int GetDelayLinesCount() const { return int(lines.size()); }
    int GetDelayLineSize() const { return lines.empty() ? 0 : int(lines[0].size()); }

protected:
    void InitCore() override;
    void Reset() override { ClearDelayLines(); }
    void ProcessBlock(const Velmo::Audio::DSP::CFilterProcessContext& context) override;

private:
    static int WantedSize(int delay);
    void ClearDelayLines();

    Velmo::Audio::DSP::CProcessInfo processInfo;
    int channelsPerBus;
    int delay = 0;
    std::vector<std::vector<float>> lines;
    int writePosition = 0;
};

} // namespace PluginsFilters
