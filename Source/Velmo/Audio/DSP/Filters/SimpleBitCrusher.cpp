/*
 * Rounds every sample to a grid set by the bit depth, then sends it through its channel's chain,
 * which lowers the rate and raises it again, one sample in and one out per call. ProcessBlock
 * hands the block to frameProcessor with an SCore, which forwards frames and ramp updates to the
 * owner. Ramps act on the factor alone; stage count and filters change only in
 * OnInputParamsChanged. InitCore has to run before that method, because it creates the chains and
 * the rateOffset used there.
 */
#include "Velmo/Audio/DSP/Filters/SimpleBitCrusher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CEnumToText;
using DataModel::Objects::CLinearPositionMapper;
using DataModel::Objects::CParamInfo;

namespace SimpleBitCrusherParams
{
const CBaseCoreDSPFilter::ParamInfoCollection& Get()
{
    static const CBaseCoreDSPFilter::ParamInfoCollection params = []
    {
        std::string depths;
        // The 31 numbered entries stand for the values 1 to 31 and "Off" for 32, so the list has
        // to stay in step with the range 1..32 below.
        for (int bits = 1; bits <= 31; ++bits)
            depths += std::to_string(bits) + (bits == 1 ? " bit;" : " bits;");
        depths += "Off";
        CBaseCoreDSPFilter::ParamInfoCollection collection;
        collection.Add(CParamInfo(IntegerParam, 1, 32, 32, "Bit Depth", nullptr, nullptr,
                                  new CEnumToText(depths.c_str(), 1, false),
                                  new CLinearPositionMapper(IntegerParam, 1, 32)));
        // Reversed: the lowest control position is the lowest rate.
        collection.Add(CParamInfo(IntegerParam, 0, 7, 0, "Decimation", nullptr, nullptr,
                                  new CEnumToText("None;~20kHz;~10kHz;~5kHz;~3kHz;~1.5kHz;~700Hz;~300Hz", 0, false),
                                  new CLinearPositionMapper(IntegerParam, 7, 0)));
        collection.Add(CParamInfo(IntegerParam, 0, 6, 0, "Anti Alias", nullptr, nullptr,
                                  new CEnumToText("None;Weak;Light;Normal;Medium;Strong;Full", 0, false),
                                  new CLinearPositionMapper(IntegerParam, 0, 6)));
        return collection;
    }();
    return params;
}
} // namespace SimpleBitCrusherParams

struct CSimpleBitCrusher::SCore
{
    int LoadRamps(const RampOrders& ramps)
    {
        return TParamSets<3>::LoadRamps(ramps, [this](const auto& v, int k) { owner.StoreParams(v, k); });
    }
    void ProcessFrame(double* frame) { owner.ProcessFrame(frame); }
    void AdvanceRamps(int orders) { owner.params.Advance(orders); }
    void UpdateControlRate() { owner.UpdateFactor(); }

    CSimpleBitCrusher& owner;
};

CSimpleBitCrusher::CDecimatorChain::CDecimatorChain()
{
    for (int s = 0; s < MaxStages; ++s)
    {
        pairs[s].SetCount(2);
        // One pass through the full chain puts 2^(MaxStages - s) samples into queue s: 1024 for s
        // = 0, 2 for s = 9.
        queues[s].SetCount(1 << (MaxStages - s));
    }
    Reset();
}

void CSimpleBitCrusher::CDecimatorChain::Reset()
{
    for (int s = 0; s < MaxStages; ++s)
    {
        stages[s].Reset();
        pairs[s].SetCount(2);
        queues[s].SetCount(1 << (MaxStages - s));
        pairs[s].Clear();
        queues[s].Clear();
        phases[s] = 0;
        pending[s] = 0;
    }
}

void CSimpleBitCrusher::CDecimatorChain::SetStages(int stages)
{
    stages = std::clamp(stages, 0, MaxStages);
    // Otherwise a half-counted pair or held samples of a dropped stage would reappear once the
    // stage is activated again. Stages that stay keep their counters.
    for (int s = stages; s < stagesCount; ++s)
        phases[s] = pending[s] = 0;
    stagesCount = stages;
}

void CSimpleBitCrusher::CDecimatorChain::SetFiltered(bool on, int count)
{
    filtered = on;
    if (on)
        for (Algorithm::COversamplingStage& stage : stages)
            stage.Design(count, 0);
}

// Doubles the rate by one step, writing two samples to queue s for one input. Filtered, w and a
// zero go through the half-band filter, which interpolates; unfiltered, w is simply repeated.
void CSimpleBitCrusher::CDecimatorChain::Append(int s, double w)
{
    double u1 = w, u2 = w;
    if (filtered)
    {
        u1 = stages[s].up.Step(w, 0);
        u2 = stages[s].up.Step(0.0, 0);
    }
    Core::TCircularBuffer<double>& queue = queues[s];
    queue.writeIndex = (queue.writeIndex + 1) & queue.mask;
    queue.samples[queue.writeIndex] = u1;
    queue.writeIndex = (queue.writeIndex + 1) & queue.mask;
    queue.samples[queue.writeIndex] = u2;
    pending[s] += 2;
}

// Passes pairs up the stages, then expands the result back down into queue 0. With K = 2 and no
// filter, calls 1 to 3 after Reset return their input unchanged; call 4 carries x4 through both
// stages, queue 1 gets it twice and queue 0 four times, and calls 4 to 7 return x4. Call 8 brings
// x8.
void CSimpleBitCrusher::CDecimatorChain::Process(double& x)
{
    const int K = stagesCount;
    if (K <= 0)
        return;
    double v = x;
    bool passed = true;
    for (int s = 0; s < K; ++s)
    {
        Core::TCircularBuffer<double>& pair = pairs[s];
        pair.writeIndex = (pair.writeIndex + 1) & pair.mask;
        pair.samples[pair.writeIndex] = v;
        // A stage hands on a value at every second arrival, so stage s does so once in 2^(s + 1)
        // calls; an incomplete pair ends the upward pass.
        if (++phases[s] != 2)
        {
            passed = false;
            break;
        }
        phases[s] = 0;
        const double newest = pair.samples[pair.writeIndex];
        v = filtered ? stages[s].down.Decimate(pair.samples[(pair.writeIndex - 1) & pair.mask], newest, 0) : newest;
    }
    if (passed)
    {
        Append(K - 1, v);
        // Runs from the top down because queue s + 1 must be filled before it is drained into
        // queue s. Each pass adds 2^K samples to queue 0, one for each call up to the next pass.
        for (int s = K - 2; s >= 0; --s)
        {
            // The higher stage's pending samples, oldest first, each become a pair here.
            Core::TCircularBuffer<double>& upper = queues[s + 1];
            while (pending[s + 1] > 0)
            {
                const int n = pending[s + 1];
                Append(s, upper.samples[(upper.writeIndex - n + 1) & upper.mask]);
                --pending[s + 1];
            }
        }
    }
    if (const int c = pending[0]; c > 0)
    {
        // The oldest of c pending samples lies c - 1 places behind writeIndex; the mask wraps a
        // negative index.
        x = queues[0].samples[(queues[0].writeIndex - c + 1) & queues[0].mask];
        --pending[0];
    }
}

CSimpleBitCrusher::CSimpleBitCrusher(int channels)
    : frameProcessor(channels, channels), processInfo(MakeSymmetricProcessInfo(std::max(channels, 1)))
{
    AddInputParams(SimpleBitCrusherParams::Get());
}

const IConstFilterProductInfo& CSimpleBitCrusher::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Bit Crusher");
    return info;
}

void CSimpleBitCrusher::StoreParams(const Containers::IConstValueVector<double>& values, int k)
{
    // A set of another size is ignored and set k keeps its values.
    if (values.GetCount() != 3)
        return;
    for (int i = 0; i < 3; ++i)
        params[k][i] = values.GetValue(i);
}

void CSimpleBitCrusher::UpdateFactor()
{
    // 32 bits shifts into the sign bit: the factor -2^31 means no quantization.
    const unsigned shift = unsigned(TruncateToInt(params[0][0] + 0.5) - 1) & 31u;
    // Depth 16 shifts by 15 and gives 32768; depth 1 gives the factor 1, which leaves only whole
    // numbers.
    factor = double(int32_t(uint32_t(1) << shift));
}

void CSimpleBitCrusher::OnInputParamsChanged(const Containers::IConstValueVector<double>& values)
{
    if (sampleRate == 0.0)
        return;
    StoreParams(values, 0);
    UpdateFactor();
    int k = TruncateToInt(params[0][1] + 0.5);
    // "None" stays at 0 stages whatever the rate. Setting 2 takes 2 stages at 48 kHz and 3 at 96
    // kHz, which is 12 kHz both times.
    if (k != 0)
        k += rateOffset;
    const int stages = std::clamp(k, 0, MaxStages);
    const int a = TruncateToInt(params[0][2] + 0.5);
    for (CDecimatorChain& chain : chains)
    {
        chain.SetStages(stages);
        chain.SetFiltered(a > 0, std::min(a, 6));
    }
}

void CSimpleBitCrusher::InitCore()
{
    frameProcessor.Resize(inputsCount, outputsCount);
    chains.resize(size_t(std::max(outputsCount, 0)));
    // Octaves above 44.1 kHz, rounded: 48000 gives int(0.62) = 0, 96000 gives int(1.62) = 1.
    rateOffset = sampleRate > 0.0 ? int(std::log2(sampleRate / 44100.0) + 0.5) : 0;
}

void CSimpleBitCrusher::Reset()
{
    for (CDecimatorChain& chain : chains)
        chain.Reset();
}

void CSimpleBitCrusher::ProcessFrame(double* frame)
{
    const double f = factor;
    const int count = int(chains.size());
    for (int c = 0; c < count; ++c)
    {
        double x = frame[c];
        // Rounds to the nearest multiple of 1/f, halves away from zero: at 8 bits f is 128, and
        // 0.3 becomes 38/128 = 0.296875.
        if (f != NoQuantization)
        {
            // Saturated (and NaN made 0) before the integer conversion, which would be
            // undefined outside the int range.
            x = double(TruncateToInt(f * x + (x >= 0.0 ? 0.5 : -0.5))) / f;
        }
        chains[size_t(c)].Process(x);
        frame[c] = FlushTiny(x);
    }
}

void CSimpleBitCrusher::ProcessBlock(const CFilterProcessContext& context)
{
    SCore core{*this};
    frameProcessor.Process(*this, context, core);
}

} // namespace Velmo::Audio::DSP::Filters
