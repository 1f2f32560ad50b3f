/*
 * Moves a signal between one rate and twice that rate by running each high-rate sample through two
 * parallel chains of recursive sections. Design copies a table row into the coefficients, RunChain
 * pushes a sample through one chain, and Step and Decimate combine the chain outputs.
 * COversamplingStage holds one filter per direction: Up makes two consecutive high-rate frames,
 * the caller processes both, and Down merges them. Each channel's history depends on samples
 * arriving in time order.
 */
#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"

#include <algorithm>

#include "Velmo/Audio/DSP/EffectHelpers.h"

namespace Velmo::Audio::DSP::Algorithm
{

namespace HalfBandTables
{
// Rows with fewer than MaxSections values are padded with zeros by aggregate initialisation.
struct SRow
{
    double a[CHalfBandFilter::MaxSections];
    double b[CHalfBandFilter::MaxSections];
};

// Row k - 1 holds the k-section design.
const SRow Variant0[CHalfBandFilter::MaxSections] = {
    {{0.23647102099689224}, {0.7145421497126001}},
    {{0.07986642623635751, 0.5453536510711322}, {0.28382934487410993, 0.8344118914807379}},
    {{0.06029739095712437, 0.4125907203610563, 0.7727156537429234},
     {0.21597144456092948, 0.6043586264658363, 0.9238861386532906}},
    {{0.03583278843106211, 0.2720401433964576, 0.5720571972357003, 0.827124761997324},
     {0.1340901419430669, 0.4243248712718685, 0.7062921421386394, 0.9415030941737551}},
    {{0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.6632020224193995, 0.860015542499582},
     {0.09056555904993387, 0.3078575723749043, 0.5516782402507934, 0.7652146863779808, 0.9524772837866754}},
    {{0.01677466677723562, 0.13902148819717805, 0.3325011117394731, 0.53766105314488, 0.7214184024215805,
      0.8821858402078155},
     {0.06501319274445962, 0.23094129990840923, 0.4364942348420355, 0.6329609551399348, 0.8037808679411123,
      0.9599687404800694}},
};

// The one-section row equals that of Variant0, so the variant makes no difference to the
// coefficients at a count of 1.
const SRow Variant1[CHalfBandFilter::MaxSections] = {
    {{0.23647102099689224}, {0.7145421497126001}},
    {{0.12073211751675449, 0.6632020224193995}, {0.3903621872345006, 0.890786832653497}},
    {{0.1271414136264853, 0.6528245886369117, 0.9176942834328115},
     {0.40056789819445626, 0.8204163891923343, 0.9763114515836773}},
    {{0.07711507983241622, 0.4820706250610472, 0.7968204713315797, 0.9412514277740471},
     {0.2659685265210946, 0.6651041532634957, 0.8841015085506159, 0.9820054141886075}},
    {{0.051457617441190984, 0.35978656070567017, 0.6725475931034693, 0.8590884928249939, 0.9540209867860787},
     {0.18621906251989334, 0.529951372847964, 0.7810257527489514, 0.9141815687605308, 0.985475023014907}},
    {{0.036681502163648017, 0.2746317593794541, 0.5610989697879195, 0.769741833862266, 0.8922608180038789,
      0.962094548378084},
     {0.13654762463195771, 0.42313861743656667, 0.6775400499741616, 0.839889624849638, 0.9315419599631839,
      0.9878163707328971}},
};
} // namespace HalfBandTables

CHalfBandFilter::CHalfBandFilter(int channels, int sectionsCount)
    : sections(std::clamp(sectionsCount, 0, MaxSections)), states(size_t(std::max(channels, 0)))
{
}

void CHalfBandFilter::Design(int count, int designVariant)
{
    const bool steep = designVariant == 1;
    variant = (unsigned char)(designVariant);
    if (count > MaxSections || count < (steep ? 0 : 1))
        count = 4;
    sections = count;
    std::fill_n(a, MaxSections, 0.0);
    std::fill_n(b, MaxSections, 0.0);
    // With no sections RunChain returns its input, so the filter becomes gain * (x[n] + x[n - 1]).
    // Leaving here also keeps the row index below from becoming -1.
    if (count == 0)
        return;
    const HalfBandTables::SRow& row = (steep ? HalfBandTables::Variant1 : HalfBandTables::Variant0)[count - 1];
    std::copy_n(row.a, count, a);
    std::copy_n(row.b, count, b);
}

void CHalfBandFilter::Reset()
{
    std::fill(states.begin(), states.end(), SChannelState());
}

void CHalfBandFilter::SetChannelsCount(int channels)
{
    states.resize(size_t(std::max(channels, 0)));
}

double CHalfBandFilter::RunChain(double v, const double* c, SSectionState* s, int count)
{
    for (int i = 0; i < count; ++i)
    {
        SSectionState& section = s[i];
        // Each section computes y[n] = c * (x[n] - y[n - 2]) + x[n - 2]. Both histories shift
        // before the output is formed, so x2 and y2 are the values of two samples ago. With c =
        // 0.5, an input of 1 and an empty history, the output is 0.5.
        section.x2 = section.x1;
        section.x1 = section.x0;
        section.x0 = v;
        section.y2 = section.y1;
        section.y1 = section.y0;
        const double out = Filters::FlushTiny((v - section.y2) * c[i] + section.x2);
        section.y0 = out;
        v = out;
    }
    return v;
}

double CHalfBandFilter::Step(double x, SChannelState& state) const
{
    const double t = RunChain(x, a, state.a, sections);
    // previousB still holds chain B's output for the preceding sample; running B before this line
    // would lose the one-sample offset between the chains.
    const double y = Filters::FlushTiny((t + state.previousB) * gain);
    state.previousB = RunChain(x, b, state.b, sections);
    return y;
}

double CHalfBandFilter::Decimate(double first, double second, SChannelState& state) const
{
    const double y = Step(first, state);
    // A's result is dropped because no output is wanted for `second`, but its sections must still
    // take the sample in. B's result is kept, since the next call adds it to its output.
    RunChain(second, a, state.a, sections);
    state.previousB = RunChain(second, b, state.b, sections);
    return y;
}

COversamplingStage::COversamplingStage(int channels)
    : up(std::max(channels, 1), CHalfBandFilter::MaxSections), down(std::max(channels, 1), CHalfBandFilter::MaxSections),
      channelsCount(std::max(channels, 1))
{
    // Up follows each sample with a zero, which halves the mean level; a gain of 1 instead of 0.5
    // makes up for that.
    up.SetGain(1.0);
}

void COversamplingStage::SetChannelsCount(int channels)
{
    channelsCount = std::max(channels, 0);
    up.SetChannelsCount(channelsCount);
    down.SetChannelsCount(channelsCount);
}

void COversamplingStage::Design(int count, int variant)
{
    up.Design(count, variant);
    down.Design(count, variant);
}

void COversamplingStage::Reset()
{
    up.Reset();
    down.Reset();
}

void COversamplingStage::Up(double* frame, double* buffer)
{
    for (int c = 0; c < channelsCount; ++c)
    {
        // The sample must go in before the zero, and Down expects the same order: frame first,
        // buffer second.
        frame[c] = up.Step(frame[c], c);
        buffer[c] = up.Step(0.0, c);
    }
}

void COversamplingStage::Down(double* frame, const double* buffer)
{
    for (int c = 0; c < channelsCount; ++c)
        frame[c] = down.Decimate(frame[c], buffer[c], c);
}

} // namespace Velmo::Audio::DSP::Algorithm
