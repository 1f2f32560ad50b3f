#pragma once

// An analysis-only effect: N inputs, no outputs. The audio thread hands its input blocks and
// parameter changes to a background worker; a job on the worker pool runs FFT analyzers and
// publishes per channel (or for the mean of all channels) an "Instant Spectrum" and a
// "Max Spectrum" curve (dB over Hz).
//
// Threads: Process, UpdateInputs, Reset and UpdateOutputObjects run on the thread that drives
// the filter and only copy blocks into the worker queue and swap curve pointers; the job runs
// on a pool thread. They meet under the worker's locks; curves replaced on either side are
// destroyed by posted calls, never on the audio thread.

#include <atomic>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/FFTAnalyzer.h"
#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/FilterBackgroundWorker.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Containers/PointersValueVector.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Math/LookupTable.h"

namespace Velmo::Audio::DSP::Filters
{

class CSpectrumAnalyzer : public CBaseCoreDSPFilter
{
public:
    struct Create
    {
        int channelsCount = 1;
        // Range of the "Instant Spectrum" frequency axis, Hz.
        double minFrequency = 20.0;
        double maxFrequency = 22000.0;
        // Lowest level of both curves, dB.
        double minGain = -120.0;
        // Analyse the mean of all channels (only when there are several).
        bool mergeChannels = true;
        // Start offset of the frames as a fraction of a frame; negative: one random fraction.
        double startOffset = -1.0;
        // Feed the analyzers only in blocks whose context asks for analysis.
        bool analyzeOnRequest = true;
    };
    using Table = Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>;
    using Analyzer = Algorithm::TFFTAnalyzer<float, double, Table>;

    CSpectrumAnalyzer();
    explicit CSpectrumAnalyzer(const Create& create);
    CSpectrumAnalyzer(const CSpectrumAnalyzer& source);
    CSpectrumAnalyzer& operator=(const CSpectrumAnalyzer&) = delete;
    ~CSpectrumAnalyzer() override;

    IFilter* Clone() const override { return new CSpectrumAnalyzer(*this); }
    const IConstFilterProductInfo& GetProductInfo() const override;
    const IProcessInfo& GetProcessInfo() const override { return processInfo; }

    // Hands changed parameters to the worker and wakes its job.
    void UpdateInputs(const IConstFilterProperties& properties) override;
    int GetTailSize() const override { return tail.load(std::memory_order_relaxed); }
    // Publishes the curves the job made since the last call.
    void UpdateOutputObjects() override;
    const OutputCurves& GetOutputCurves() const override { return outputCurves; }
    DirtyFlags& GetOutputCurveDirtyFlags() const override { return outputCurveFlags; }

    // Samples handed to the job that it has not taken yet; once 0, every block before the last
    // one taken has been analysed and its curves are ready for UpdateOutputObjects.
    int GetQueuedSamplesCount() { return worker.GetQueuedCount(); }
    bool IsMerged() const { return merged; }
    // The process-wide -200 dB curve shown before any analysis.
    static const Math::IFunction& DefaultCurve();

protected:
    void SkipSamples(int samplesCount) override;
    void InitCore() override;
    void Reset() override;
    void ProcessBlock(const CFilterProcessContext& context) override;

private:
    void FinalSetUp();
    void BuildDescriptors(int channels);
    void Job();
    void ReadParameters();
    void ReplaceSlot(int slot, Math::IFunction* function);

    CFilterBackgroundWorker worker;
    Core::TCommand<CSpectrumAnalyzer> job{this, &CSpectrumAnalyzer::Job};
    std::vector<Analyzer> analyzers;
    CProcessInfo processInfo;
    int channelsCount;
    bool merged;
    std::vector<int> positions;
    float factor;
    bool randomStart;
    bool analyzeOnRequest;
    double startOffset;
    double minFrequency;
    double maxFrequency;
    double minGain;
    // Filled by the job, emptied by UpdateOutputObjects, under the posted-calls lock.
    std::vector<Math::IFunction*> pendingInstant;
    std::vector<Math::IFunction*> pendingMax;
    bool newCurves = false;
    std::atomic<int> tail{0};
    // The sample rate as the job sees it, set while the job is stopped.
    double jobSampleRate = 0.0;
    Containers::TPointersValueVector<const Math::IFunction, const Math::IFunction&> outputCurves;
    mutable TDynamicCollection<Core::CDirty, Core::IDirty> outputCurveFlags;
};

} // namespace Velmo::Audio::DSP::Filters
