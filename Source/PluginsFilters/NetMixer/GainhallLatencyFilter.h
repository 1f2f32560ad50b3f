#pragma once

// Folds several input busses of C channels onto one output bus, delaying every bus but the
// first by one common number of samples. In the mixer the first bus is the live sub-bus and
// the second the synced one, delayed so that it lines up with audio that arrives from other
// instances over the network. With several choices its inputs are that many such groups of
// busses side by side, and "Bus" picks the group it reads (one past the last: silence), so
// that no bus selector copies the group first.
//
// Threads: SetDelay and processing run on the same thread (the audio thread) and never
// allocate: lines are sized at Init, and a delay beyond them is met by larger lines that a
// background worker builds and the next SetDelay or block swaps in. Until then the delay
// applied is the longest the current lines hold.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Velmo/Audio/DSP/BaseCoreDSPFilter.h"
#include "Velmo/Audio/DSP/ChainStageRoles.h"
#include "Velmo/Audio/DSP/Filters/PlannedStreams.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Core/Command.h"
#include "Velmo/System/WorkerTask.h"

namespace PluginsFilters
{

class CGainhallLatencyFilter : public Velmo::Audio::DSP::CBaseCoreDSPFilter,
                               public Velmo::Audio::DSP::IUnreadOutputsStage
{
public:
    // Longest delay accepted, in samples (about 44 s at 48 kHz); larger requests are clamped.
    static constexpr int MaxDelay = 1 << 21;

    CGainhallLatencyFilter(int channelsPerBus, int busses, int choices = 1);
    CGainhallLatencyFilter(const CGainhallLatencyFilter& source);
    CGainhallLatencyFilter& operator=(const CGainhallLatencyFilter&) = delete;
    ~CGainhallLatencyFilter() override;

    IFilter* Clone() const override { return new CGainhallLatencyFilter(*this); }
    const Velmo::Audio::DSP::IConstFilterProductInfo& GetProductInfo() const override;
    const Velmo::Audio::DSP::IProcessInfo& GetProcessInfo() const override { return processInfo; }

    // Delay of every bus but the first, in samples (clamped to 0..MaxDelay). When the wanted
    // line size, max(D + 1, 1024) rounded up to a power of two, outgrows the lines, larger
    // lines are built in the background; they arrive cleared. Smaller delays keep the lines
    // and their contents.
    void SetDelay(int samples);
    int GetDelay() const { return delay; }
    // The delay the lines apply now (the delay, or less while larger lines are being built).
    int GetAppliedDelay() const;
    int GetDelayLinesCount() const { return int(lines.size()); }
    int GetDelayLineSize() const { return lines.empty() ? 0 : int(lines[0].size()); }
    // Not for the audio thread: waits until lines for the current delay are built, and takes
    // them (as the next block would).
    void WaitForDelayLines();
    // A block whose outputs nothing reads: the lines, their position and the silence count move
    // as Process would move them; outputs are written only when the lines have to be (sound
    // behind the first bus, or lines not yet all zeros).
    void SkipUnreadBlock(const Velmo::Audio::DSP::CFilterProcessContext& context) override;

protected:
    void InitCore() override;
    void OnInputParamsChanged(const Velmo::Containers::IConstValueVector<double>& values) override;
    void Reset() override { ClearDelayLines(); }
    void ProcessBlock(const Velmo::Audio::DSP::CFilterProcessContext& context) override;

private:
    // The block's channel counts, which follow from the streams' counts and the chosen group
    // alone: worked out again (Shape) only when one of those, or the filter's set-up, changed.
    struct SShape
    {
        int readable = -1;
        int outputsGiven = -1;
        int selected = 0;
        int inputs = 0;
        int outputs = 0;
        int frameWidth = 0;
        int lineCount = 0;
    };
    const SShape& Shape(int readable, int outputsGiven);
    // A block; without Outputs, a block that passes the first bus only moves the lines on.
    template <bool Outputs>
    void Run(const Velmo::Audio::DSP::CFilterProcessContext& context);

    // Most channels a block reads or writes through the plan.
    static constexpr int PlannedChannels = 64;
    // The block's streams, looked up in the last block's vectors for the shape then and kept
    // while the vectors hold them and the set-up stays (setup moves with every change of the
    // chosen group or the set-up): the chosen group's first frame channels, and the outputs
    // written.
    struct SPlan
    {
        Velmo::Audio::DSP::Filters::CPlannedVector inputs;
        Velmo::Audio::DSP::Filters::CPlannedVector outputs;
        uint32_t setup = 0;
        Velmo::Audio::DSP::Filters::EPlannedKind inKind = Velmo::Audio::DSP::Filters::EPlannedKind::Any;
        Velmo::Audio::DSP::Filters::EPlannedKind outKind = Velmo::Audio::DSP::Filters::EPlannedKind::Any;
        Velmo::Audio::DSP::Filters::EPlannedKind behindKind = Velmo::Audio::DSP::Filters::EPlannedKind::Any;
        Velmo::Audio::DSP::Filters::CPlannedStream in[PlannedChannels];
        Velmo::Audio::DSP::Filters::CPlannedStream out[PlannedChannels];
    };
    // Works out the shape and looks the streams up again (kept, or for this block only when
    // the vectors do not count their changes).
    void FindStreams(const Velmo::Audio::DSP::CFilterProcessContext& context);

    // A block with nothing sounding behind the first bus, in the lines as at their inputs.
    // Whether every planned input behind the first bus, up to `behind`, is silent (or none), the
    // inputs being of kind K.
    template <Velmo::Audio::DSP::Filters::EPlannedKind K>
    bool QuietBehind(int behind) const;
    // Out and In: the kinds the plan found the outputs written and the inputs passed to be.
    template <Velmo::Audio::DSP::Filters::EPlannedKind Out, Velmo::Audio::DSP::Filters::EPlannedKind In>
    void PassFirstBus(const Velmo::Audio::DSP::CFilterProcessContext& context, int inputs, int outputs,
                      int frameWidth, int lineCount);
    // Any other block: the busses behind the first go through the lines and fold onto it.
    void Delay(const Velmo::Audio::DSP::CFilterProcessContext& context, int inputs, int outputs, int frameWidth,
               int lineCount);
    using Lines = std::vector<std::vector<float>>;

    static int WantedSize(int delay);
    void ClearDelayLines();
    // Audio thread: takes lines the worker finished, and asks for larger ones while the
    // delay does not fit.
    void AdoptGrownLines();
    // Worker: builds cleared lines of the requested size.
    void GrowLines();

    Velmo::Audio::DSP::CProcessInfo processInfo;
    int channelsPerBus;
    int choices;
    // The chosen group and the channels of one group (taken at Init).
    int selected = 0;
    int groupWidth = 0;
    // The block's first input channel of the chosen group.
    int firstInput = 0;
    int delay = 0;
    // WantedSize(delay), and the lines' size (0 without lines), kept beside them.
    int wantedSize = 1024;
    int lineSize = 0;
    SShape shape;
    uint32_t setup = 1;
    std::unique_ptr<SPlan> plan = std::make_unique<SPlan>();
    Lines lines;
    int writePosition = 0;
    // Samples of silence most recently written to the lines (any other write resets it): from
    // a line's size on the lines hold nothing but zeros, and silence need not be written.
    int64_t silentSamples = 0;
    // One chunk of every frame channel (Chunk samples each), sized at Init.
    std::vector<float> scratch;

    // Handed between the audio thread and the worker: the worker touches `grown` only while
    // `grownReady` is false, the audio thread only while it is true.
    Lines grown;
    std::atomic<int> requestedSize{0};
    std::atomic<int> grownLinesCount{0};
    std::atomic<bool> grownReady{false};
    std::atomic<bool> growing{false};
    std::mutex grownMutex; // WaitForDelayLines only; never the audio thread
    std::condition_variable grownSignal;
    Velmo::Core::TCommand<CGainhallLatencyFilter> growCommand{this, &CGainhallLatencyFilter::GrowLines};
    std::unique_ptr<Velmo::System::IPoolWorkerTask> growTask;
};

} // namespace PluginsFilters
