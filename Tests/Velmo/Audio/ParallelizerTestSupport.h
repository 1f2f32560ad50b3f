#pragma once

// Parallelizers of every kind, probes and summing filters shared by the parallelizer tests.

#include <algorithm>
#include <memory>
#include <string>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"

namespace ParallelizerTest
{

using namespace Velmo::Audio::DSP;
using FilterTest::Buffers;
using FilterTest::CProbeFilter;
using FilterTest::MakeContext;
using FilterTest::ProbeOptions;
using Velmo::System::CWorkerThreadsPool;

inline constexpr int Block = 256;

// Which parallelizer a case runs on.
enum class Kind
{
    Plain,
    MultiCore,        // pool with threads
    MultiCoreNoPool,  // pool without threads: everything on the calling thread
    MultiCoreFlagOff, // multi-core flag cleared
};

inline const char* KindName(Kind kind)
{
    switch (kind)
    {
    case Kind::Plain: return "Plain";
    case Kind::MultiCore: return "MultiCore";
    case Kind::MultiCoreNoPool: return "MultiCoreNoPool";
    default: return "MultiCoreFlagOff";
    }
}

inline CWorkerThreadsPool& ThreadedPool()
{
    static CWorkerThreadsPool pool(3, 1.0f);
    return pool;
}

inline CWorkerThreadsPool& EmptyPool()
{
    static CWorkerThreadsPool pool(0, 1.0f);
    return pool;
}

inline std::unique_ptr<CFilterParallelizer> MakeParallelizer(Kind kind)
{
    switch (kind)
    {
    case Kind::Plain: return std::make_unique<CFilterParallelizer>(8);
    case Kind::MultiCore: return std::make_unique<CMultiCoreFilterParallelizer>(8, &ThreadedPool());
    case Kind::MultiCoreNoPool: return std::make_unique<CMultiCoreFilterParallelizer>(8, &EmptyPool());
    default:
    {
        auto parallelizer = std::make_unique<CMultiCoreFilterParallelizer>(8, &ThreadedPool());
        parallelizer->multiCore = false;
        return parallelizer;
    }
    }
}

inline CProbeFilter* AddProbe(CFilterParallelizer& parallelizer, ProbeOptions options)
{
    auto* probe = new CProbeFilter(options);
    parallelizer.AddFilter(probe, true);
    parallelizer.MapInputParams(nullptr, nullptr, nullptr);
    return probe;
}

inline void InitAll(IFilter& filter)
{
    CFilterInitConfig config;
    config.maxBlockSize = Block;
    filter.Init(48000.0, config);
}

// Silences its outputs when a block's first branch arrives, then adds every branch (as the
// mixer's summing box does).
class CClearingSum : public CProbeFilter
{
public:
    CClearingSum() : CProbeFilter(ProbeOptions{}) {}

    void Process(const CFilterProcessContext& context) override
    {
        if (IsEmptyContext(context))
        {
            first = true;
            return;
        }
        if (first)
            SilenceStreams(*context.outputs, context.samplesCount);
        first = false;
        AddStreams(*context.inputs, *context.outputs, context.samplesCount);
    }

    bool first = true;
};

// The clearing sum that also takes whole blocks; `calls` tells the ways apart: 'A' the
// announcement, 'P' one branch, 'B' a whole block.
class CBlockSum : public CClearingSum, public IBlockSummingFilter
{
public:
    void Process(const CFilterProcessContext& context) override
    {
        calls.push_back(IsEmptyContext(context) ? 'A' : 'P');
        CClearingSum::Process(context);
    }
    void SumBlock(Velmo::Containers::IVector<IAudioStream>* const* branches, int count, int samplesCount,
                  Velmo::Containers::IVector<IAudioStream>& sums, int /*sumsCount*/) override
    {
        calls.push_back('B');
        CClearingSum::Process(CFilterProcessContext());
        for (int k = 0; k < count; ++k)
            CClearingSum::Process(MakeContext(branches[k], &sums, samplesCount));
    }

    std::string calls;
};

// Scales its input without delaying it (whatever latency it reports) and allocates nothing.
class CScalingProbe : public CProbeFilter
{
public:
    explicit CScalingProbe(float factor) : CProbeFilter(ProbeOptions{.latency = 0, .factor = factor, .params = 0}) {}

    void ProcessBlock(const CFilterProcessContext& context) override
    {
        if (!context.inputs || !context.outputs)
            return;
        const int channels = std::min(context.inputs->GetCount(), context.outputs->GetCount());
        for (int c = 0; c < channels; ++c)
        {
            IAudioStream* in = context.inputs->GetAt(c);
            float* y = context.outputs->GetAt(c)->GetSamplesForWrite();
            for (int k = 0; k < context.samplesCount; ++k)
                y[k] = in->GetSamples()[k * in->GetStride()] * options.factor;
        }
    }
};

} // namespace ParallelizerTest
