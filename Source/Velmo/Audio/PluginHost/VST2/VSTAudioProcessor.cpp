/*
 * Runs a VST 2 effect as the host's audio processor. Initialize suspends the effect, announces
 * rate, block size and channels, resumes it and sizes the buffers; Process then feeds it block by
 * block, with time information, MIDI and audio in slices. `buffersLock` guards the channel
 * buffers: the audio thread only tries it and never waits, and a channel change that cannot be
 * applied at once is left in `ioChanged` for the next block. `midiOutputLock` guards where the
 * plug-in's own events go: to the block's MIDI output during a block, to `betweenBlocks`
 * otherwise.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/PluginHost/VST2/VSTText.h"

namespace Velmo::Audio::VSTHost
{

using namespace Platform::VST2;

namespace
{

// Negative channel counts are taken as zero. A pin whose properties the plug-in does not give gets
// a null name.
DSP::CProcessInfo MakeProcessInfo(AEffect* effect)
{
    const int inputs = std::max(0, effect->numInputs);
    const int outputs = std::max(0, effect->numOutputs);
    std::vector<DSP::CInputInfo> inputInfos;
    std::vector<DSP::COutputInfo> outputInfos;
    for (int i = 0; i < inputs; ++i)
    {
        VstPinProperties pin{};
        const bool named = effect->dispatcher(effect, effGetInputProperties, i, 0, &pin, 0.f) != 0;
        inputInfos.emplace_back(named ? PluginText(pin.label, sizeof pin.label).c_str() : nullptr);
    }
    for (int i = 0; i < outputs; ++i)
    {
        VstPinProperties pin{};
        const bool named = effect->dispatcher(effect, effGetOutputProperties, i, 0, &pin, 0.f) != 0;
        outputInfos.emplace_back(named ? PluginText(pin.label, sizeof pin.label).c_str() : nullptr);
    }
    return DSP::CProcessInfo(inputs, outputs, inputInfos.data(), outputInfos.data());
}

bool CanDo(AEffect* effect, const char* what)
{
    return effect->dispatcher(effect, effCanDo, 0, 0, const_cast<char*>(what), 0.f) != 0;
}

VstInt32 ArrangementType(int channels)
{
    switch (channels)
    {
    case 0:
        return kSpeakerArrEmpty;
    case 1:
        return kSpeakerArrMono;
    case 2:
        return kSpeakerArrStereo;
    default:
        return kSpeakerArrUserDefined;
    }
}

// An arrangement record with room for `channels` speakers (at least the declared 8).
std::vector<unsigned char> MakeArrangement(int channels)
{
    // The SDK's record declares 8 speakers and longer lists run on behind it: 10 channels need
    // room for 2 more, while 0 to 8 fit the plain record.
    const size_t extra = channels > 8 ? size_t(channels - 8) : 0;
    std::vector<unsigned char> storage(sizeof(VstSpeakerArrangement) + extra * sizeof(VstSpeakerProperties));
    auto* arrangement = reinterpret_cast<VstSpeakerArrangement*>(storage.data());
    arrangement->type = ArrangementType(channels);
    arrangement->numChannels = channels;
    for (int i = 0; i < channels; ++i)
        arrangement->speakers[i].type = kSpeakerUndefined;
    return storage;
}

VstInt32 SMPTEFrameRate(int code)
{
    // Indexed by the transport's code, giving the VST 2 value: code 5 gives 3. Codes outside 0 to
    // 10 give 0, and FillTimeInfo then leaves the SMPTE flag unset.
    static constexpr VstInt32 rates[] = {0, 0, 1, 2, 4, 3, 5, 10, 11, 12, 13};
    return code >= 0 && code <= 10 ? rates[code] : 0;
}

double MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds only: 2 s and 3,999,999 ns give 2003, so the nanosecond time built from
    // it moves in steps of 1,000,000.
    return double(int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

} // namespace

CVSTAudioProcessor::CVSTAudioProcessor(AEffect* effect, audioMasterCallback host)
    : params(effect, host), effect(effect), processInfo(MakeProcessInfo(effect)), currentConfiguration(processInfo)
{
    // Decides who bypasses: a plug-in with its own bypass keeps being processed, for others
    // ProcessWithBuffers plays the delayed input instead.
    pluginBypass = CanDo(effect, "bypass");
    timeInfoWanted = CanDo(effect, "receiveTimeInfo");
    if (CanDo(effect, "hasCockosExtensions"))
        params.SetCockosExtensions(true);
    timeInfo.sampleRate = 44100.0;
    // Gives the record usable defaults before the first block, because RequestTimeInfo may hand
    // out its address at any time.
    FillTimeInfo(nullptr);
    inputPointers.assign(size_t(std::max(0, effect->numInputs)), nullptr);
    outputPointers.assign(size_t(std::max(0, effect->numOutputs)), nullptr);
    UpdateBuffers();
}

CVSTAudioProcessor::~CVSTAudioProcessor() = default;

// In VST 2 a tail of 0 means that the plug-in does not say and 1 means no tail; these become -1
// and 0. Other values pass through, clamped to -1 and 1073741824.
int CVSTAudioProcessor::GetTailSize() const
{
    const VstIntPtr tail = effect->dispatcher(effect, effGetTailSize, 0, 0, nullptr, 0.f);
    if (tail == 0)
        return -1;
    if (tail == 1)
        return 0;
    return int(std::clamp<VstIntPtr>(tail, -1, 1 << 30));
}

void CVSTAudioProcessor::Initialize(double rate, const Plugin::ProcessingSetup& setup)
{
    // Rate, block size and arrangement are changed only while the effect is suspended, as VST 2
    // expects; StartProcessing below resumes it.
    StopProcessing();
    processLevel = setup.reservedFlag ? 4 : 0;
    sampleRate = rate;
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, float(rate));
    blockSize = setup.maxBlockSize < 1 ? 0 : setup.maxBlockSize;
    // The plug-in always hears a positive size, the default if none was requested. `preparedSize`
    // takes the same value, which is also the step of the slicing loop and so must not be zero.
    const int announced = setup.maxBlockSize < 1 ? DefaultBlockSize : setup.maxBlockSize;
    effect->dispatcher(effect, effSetBlockSize, 0, announced, nullptr, 0.f);

    // A negative request means the plug-in's own count, and no request exceeds it: for a plug-in
    // with 2 inputs, -1 and 4 both give 2, and 1 gives 1.
    const int requestedInputs = setup.inputsCount < 0 ? effect->numInputs : setup.inputsCount;
    const int requestedOutputs = setup.outputsCount < 0 ? effect->numOutputs : setup.outputsCount;
    const int n = std::max(0, std::min(effect->numInputs, requestedInputs));
    const int m = std::max(0, std::min(effect->numOutputs, requestedOutputs));
    std::vector<unsigned char> in = MakeArrangement(n);
    std::vector<unsigned char> out = MakeArrangement(m);
    // A plug-in that refuses the arrangement is taken to run with its full channel counts.
    if (effect->dispatcher(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(in.data()), out.data(),
                           0.f) != 0)
        currentConfiguration = DSP::CIOConfiguration(n, m, currentConfiguration.GetName());
    else
        currentConfiguration = DSP::CIOConfiguration(static_cast<const DSP::CIOConfiguration&>(processInfo));
    StartProcessing();
    // Locked only after the calls into the plug-in: it may announce a channel change from inside
    // one, and OnIOChanged would then try a mutex this thread already owns, which std::mutex does
    // not permit.
    std::lock_guard<std::mutex> lock(buffersLock);
    preparedSize = announced;
    // A change still pending is covered by the update below, which reads the effect's present
    // counts.
    ioChanged = false;
    UpdateBuffers();
}

VstIntPtr CVSTAudioProcessor::OnIOChanged()
{
    // From inside processReplacing this thread holds the buffers lock already; from any other
    // thread a block may hold it, and the plug-in may be waiting for that block.
    if (!IsProcessingThread())
    {
        std::unique_lock<std::mutex> lock(buffersLock, std::try_to_lock);
        if (lock.owns_lock())
        {
            ioChanged = false;
            UpdateBuffers();
            return 1;
        }
    }
    // Left for the next Process call that gets the lock. The plug-in is told 1 either way, as its
    // change will be taken up.
    ioChanged = true;
    return 1;
}

// Fits pointer arrays, own buffers and bypass lines to the effect's present channel counts. Apart
// from the constructor, callers hold `buffersLock`. On the audio thread the buffer list only
// grows, to keep allocation rare: going from 8 channels to 2 leaves all 8 buffers there, while
// elsewhere 6 are freed.
void CVSTAudioProcessor::UpdateBuffers(bool onAudioThread)
{
    const int inputs = std::max(0, effect->numInputs);
    const int outputs = std::max(0, effect->numOutputs);
    // A count of zero leaves the old array in place; the loops in ProcessWithBuffers are bounded
    // by the effect's own count too.
    if (inputs != int(inputPointers.size()) && inputs > 0)
        inputPointers.assign(size_t(inputs), nullptr);
    if (outputs != int(outputPointers.size()) && outputs > 0)
        outputPointers.assign(size_t(outputs), nullptr);
    const size_t channels = size_t(std::max(inputs, outputs));
    if (!onAudioThread || ownBuffers.size() < channels)
    {
        ownBuffers.resize(std::max(channels, onAudioThread ? ownBuffers.size() : 0));
        // New entries start with capacity 0, which makes the loop below allocate their buffers.
        ownCapacity.resize(ownBuffers.size(), 0);
    }
    for (size_t i = 0; i < channels; ++i)
        if (ownCapacity[i] < preparedSize)
        {
            ownBuffers[i].reset(new float[size_t(preparedSize)]());
            ownCapacity[i] = preparedSize;
        }
    if (onAudioThread)
    {
        // The lines follow the latency block by block within their length (ProcessWithBuffers).
        if (bypassLines.GetChannelsCount() != int(channels))
            bypassLines.Init(0, int(channels));
        return;
    }
    // Off the audio thread the lines are set up afresh for the latency the plug-in reports now; a
    // negative one counts as zero.
    bypassLines.Init(0, int(channels));
    bypassLines.SetDelay(std::max(0, GetLatency()));
}

void CVSTAudioProcessor::StartProcessing()
{
    // The guard sends effMainsChanged only on a real change, so repeated starts or stops do not
    // reach the plug-in.
    if (running)
        return;
    running = true;
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.f);
}

void CVSTAudioProcessor::StopProcessing()
{
    if (!running)
        return;
    running = false;
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.f);
}

void CVSTAudioProcessor::SetBypass(bool value)
{
    if (pluginBypass)
        effect->dispatcher(effect, effSetBypass, 0, value ? 1 : 0, nullptr, 0.f);
    // The exchange notifies listeners only when the value really changed, although a plug-in with
    // its own bypass is told on each call.
    if (bypassed.exchange(value) != value)
        bypassChanged.Notify();
}

void CVSTAudioProcessor::SetParamValue(int index, double value)
{
    if (index >= 0 && index < params.GetCount())
        effect->setParameter(effect, index, float(value));
}

VstTimeInfo* CVSTAudioProcessor::RequestTimeInfo()
{
    // From the next block on Process refills the record. The address stays the same, so the
    // plug-in sees its contents replaced block by block.
    timeInfoWanted = true;
    return &timeInfo;
}

// Rebuilds the whole record from zero. Without a transport it holds the sample rate, the clock and
// the default tempo and time signature, with positions at 0.
void CVSTAudioProcessor::FillTimeInfo(const DSP::ITransportInfo* transport)
{
    std::memset(&timeInfo, 0, sizeof timeInfo);
    timeInfo.sampleRate = sampleRate;
    if (transport)
    {
        timeInfo.samplePos = double(transport->GetPositionInSamples());
        timeInfo.tempo = transport->GetTempo();
        timeInfo.timeSigNumerator = transport->GetTimeSignatureNumerator();
        timeInfo.timeSigDenominator = transport->GetTimeSignatureDenominator();
        timeInfo.ppqPos = transport->GetSongPositionInQuarters();
        timeInfo.barStartPos = transport->GetBarStartInQuarters();
        int bits = 0;
        if (transport->IsPlaying())
            bits |= kVstTransportPlaying;
        if (transport->IsRecording())
            bits |= kVstTransportRecording;
        timeInfo.flags |= bits;
        // The changed flag lasts for one fill: going from stopped to playing sets it, and the next
        // block with the same bits does not.
        if (bits != previousTransportBits)
            timeInfo.flags |= kVstTransportChanged;
        previousTransportBits = bits;
        if (transport->IsLooping())
        {
            timeInfo.cycleStartPos = transport->GetLoopStartInQuarters();
            timeInfo.cycleEndPos = transport->GetLoopEndInQuarters();
            timeInfo.flags |= kVstTransportCycleActive | kVstCyclePosValid;
        }
        // VST 2 counts the offset in 80ths of a frame: 2.5 frames become 200.
        timeInfo.smpteOffset = VstInt32(transport->GetSMPTEOffset() * 80.0);
        const int code = transport->GetSMPTEFrameRate();
        timeInfo.smpteFrameRate = SMPTEFrameRate(code);
        if (code > 0 && code <= 10)
            timeInfo.flags |= kVstSmpteValid;
    }
    timeInfo.nanoSeconds = MonotonicMilliseconds() * 1000000.0;
    timeInfo.flags |= kVstNanosValid;
    if (timeInfo.tempo != 0.0)
    {
        timeInfo.flags |= kVstTempoValid;
    }
    else
    {
        // The value is filled in but not flagged valid, so a plug-in that divides by the tempo
        // without looking at the flags does not meet a zero. The 4/4 below serves the same
        // purpose.
        timeInfo.tempo = 100.0;
        timeInfo.flags &= ~kVstTempoValid;
    }
    timeInfo.flags |= kVstPpqPosValid | kVstBarsValid;
    if (timeInfo.timeSigNumerator != 0 && timeInfo.timeSigDenominator != 0)
    {
        timeInfo.flags |= kVstTimeSigValid;
    }
    else
    {
        timeInfo.flags &= ~kVstTimeSigValid;
        timeInfo.timeSigNumerator = 4;
        timeInfo.timeSigDenominator = 4;
    }
}

void CVSTAudioProcessor::ProcessBypassed(const Plugin::ProcessContext& context)
{
    // Audio comes out of the delay lines, while MIDI passes straight on without that delay.
    bypassLines.Process(context);
    if (context.midiInput && context.midiOutput)
        context.midiOutput->ReceiveEvents(*context.midiInput);
}

void CVSTAudioProcessor::Process(const Plugin::ProcessContext& context)
{
    const int n = context.samplesCount;
    // A block of 0 samples goes on: MIDI and pending events are still delivered, only the slicing
    // loop makes no pass.
    if (n < 0)
        return;
    if (timeInfoWanted.load(std::memory_order_relaxed))
        FillTimeInfo(context.transport);
    {
        // The plug-in may send events from another thread, so the target changes under the lock.
        // What it sent since the last block goes out first, and is cleared even when this block
        // has no MIDI output.
        std::lock_guard<CSpinLock> lock(midiOutputLock);
        midiOutputTarget = context.midiOutput;
        insideBlock = true;
        betweenBlocks.SeekTo(-1.0);
        if (midiOutputTarget && betweenBlocks.GetEvents().GetCount() > 0)
            midiOutputTarget->ReceiveEvents(betweenBlocks.GetEvents());
        betweenBlocks.Clear();
    }

    // The buffers are resized off this thread (Initialize, a channel change the plug-in
    // announces when no block runs); a block that meets a resize in progress is silent. A
    // change announced during a block is applied here, before the next one.
    processingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    std::unique_lock<std::mutex> buffers(buffersLock, std::try_to_lock);
    // The flag is cleared only with the lock held, so a block that misses the lock leaves the
    // change for the next one.
    if (buffers.owns_lock() && ioChanged.exchange(false))
        UpdateBuffers(true);
    if (!buffers.owns_lock())
    {
        if (context.outputs)
            DSP::SilenceStreams(*context.outputs, n);
        if (context.midiInput && context.midiOutput)
            context.midiOutput->ReceiveEvents(*context.midiInput);
    }
    else if (int(inputPointers.size()) < effect->numInputs || int(outputPointers.size()) < effect->numOutputs ||
             int(ownBuffers.size()) < std::max(effect->numInputs, effect->numOutputs))
    {
        // More channels than announced: the plug-in cannot be given buffers for them without
        // allocating here, so the block passes by it.
        ProcessBypassed(context);
    }
    else
        ProcessWithBuffers(context);
    if (buffers.owns_lock())
        buffers.unlock();
    processingThread.store(std::thread::id(), std::memory_order_relaxed);

    midiTarget.EndBlock();
    {
        // From here on the plug-in's events are collected in `betweenBlocks` again.
        std::lock_guard<CSpinLock> lock(midiOutputLock);
        midiOutputTarget = nullptr;
        insideBlock = false;
        betweenBlocks.Clear();
    }
}

// Runs with `buffersLock` held and after Process has checked that there is a pointer and a buffer
// for each channel of the effect.
void CVSTAudioProcessor::ProcessWithBuffers(const Plugin::ProcessContext& context)
{
    const int n = context.samplesCount;
    const int latency = std::max(0, GetLatency());
    // A changed latency is followed here only as far as the existing ring has room, so nothing has
    // to grow on the audio thread.
    for (int c = 0; c < bypassLines.GetChannelsCount(); ++c)
        if (bypassLines.GetDelay(c) != latency && latency <= bypassLines.GetRingSize(c))
            bypassLines.SetDelay(c, latency);

    if (!pluginBypass)
    {
        if (bypassed)
        {
            ProcessBypassed(context);
            return;
        }
        // Keeps the lines filled while the plug-in plays, so that switching to bypass continues
        // with the right past input instead of a gap.
        bypassLines.Push(context);
    }

    // Events go in ahead of the first processReplacing call, since VST 2 delivers them before the
    // audio they belong to.
    if (context.midiInput)
        midiTarget.ReceiveEvents(*context.midiInput);
    if (midiTarget.GetCount() > 0)
        effect->dispatcher(effect, effProcessEvents, 0, 0, midiTarget.GetEvents(), 0.f);

    // Slices never exceed the size the plug-in was told, so that the own buffers always
    // have room; contiguous streams are handed over in place, others go through the own
    // buffers.
    const int blockInputs = context.inputs ? context.inputs->GetCount() : 0;
    const int blockOutputs = context.outputs ? context.outputs->GetCount() : 0;
    const int configuredOutputs = currentConfiguration.GetOutputs().GetCount();
    // With 512 prepared and 1200 samples the slices are 512, 512 and 176 long; `done` is the
    // offset of the current one.
    for (int done = 0; done < n; done += preparedSize)
    {
        const int m = std::min(preparedSize, n - done);
        for (int j = 0; j < int(inputPointers.size()) && j < effect->numInputs; ++j)
        {
            DSP::IAudioStream* stream = j < blockInputs ? context.inputs->GetAt(j) : nullptr;
            if (stream && stream->GetStride() == 1 && stream->GetSamples())
            {
                inputPointers[size_t(j)] = const_cast<float*>(stream->GetSamples()) + done;
                continue;
            }
            // A single block input feeds every plug-in input.
            if (!stream && j >= blockInputs && blockInputs == 1)
                stream = context.inputs->GetAt(0);
            float* own = ownBuffers[size_t(j)].get();
            if (stream && stream->GetSamples())
            {
                // Picks one channel out of interleaved samples: with stride 2, `done` 512 and i 3
                // the source index is 1030.
                const float* samples = stream->GetSamples();
                const size_t stride = size_t(stream->GetStride());
                for (int i = 0; i < m; ++i)
                    own[i] = samples[size_t(done + i) * stride];
            }
            else
                std::fill(own, own + m, 0.f);
            inputPointers[size_t(j)] = own;
        }
        for (int i = 0; i < int(outputPointers.size()) && i < effect->numOutputs; ++i)
        {
            // Without contiguous memory output i uses the same own buffer as input i may, so the
            // plug-in can be working in place.
            DSP::IAudioStream* stream = i < blockOutputs ? context.outputs->GetAt(i) : nullptr;
            float* samples = stream && stream->GetStride() == 1 ? stream->GetSamplesForWrite() : nullptr;
            outputPointers[size_t(i)] = samples ? samples + done : ownBuffers[size_t(i)].get();
        }

        effect->processReplacing(effect, inputPointers.data(), outputPointers.data(), m);

        // Only streams with a stride need copying back; contiguous ones were written directly by
        // the plug-in.
        for (int k = 0; k < blockOutputs && k < configuredOutputs && k < int(ownBuffers.size()); ++k)
        {
            DSP::IAudioStream* stream = context.outputs->GetAt(k);
            if (!stream || stream->GetStride() == 1)
                continue;
            float* samples = stream->GetSamplesForWrite();
            const float* own = ownBuffers[size_t(k)].get();
            if (!samples || !own)
                continue;
            const size_t stride = size_t(stream->GetStride());
            for (int i = 0; i < m; ++i)
                samples[size_t(done + i) * stride] = own[i];
        }
    }
}

VstIntPtr CVSTAudioProcessor::ReceivePluginEvents(const VstEvents* events)
{
    if (!events || events->numEvents < 1)
        return 0;
    // Held for the whole delivery, so that Process cannot take the target away halfway through the
    // list.
    std::lock_guard<CSpinLock> lock(midiOutputLock);
    MIDI::IMIDITarget* target = midiOutputTarget;
    if (!target)
    {
        // A block is running but has no MIDI output: the events are refused instead of being kept
        // for later.
        if (insideBlock)
            return 0;
        target = &betweenBlocks;
    }
    bool all = true;
    // VST 2 declares the array with a token length although it holds `numEvents` entries, hence
    // the plain pointer.
    const VstEvent* const* list = events->events;
    for (int i = 0; i < events->numEvents; ++i)
    {
        const VstEvent* event = list[i];
        if (!event)
            continue;
        MIDI::CMIDIEvent out;
        if (event->type == kVstMidiType)
        {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
            out.SetSize(3);
            std::memcpy(out.GetBytes(), midi->midiData, 3);
            out.SetTime(midi->deltaFrames);
            // The call stands before `&& all`, so that one refused event does not keep the later
            // ones from being sent.
            all = target->ReceiveEvent(out) && all;
        }
        else if (event->type == kVstSysExType)
        {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
            if (!sysex->sysexDump || sysex->dumpBytes < 0)
                continue;
            // A dump travels as 4-byte events, the last one padded with zeros: 6 bytes F0 01 02 03
            // 04 F7 become F0 01 02 03 and 04 F7 00 00. CSysExAssembler stops at F7 and so leaves
            // such padding out.
            for (int offset = 0; offset < sysex->dumpBytes; offset += 4)
            {
                const int count = std::min(4, sysex->dumpBytes - offset);
                out.SetSize(4);
                unsigned char* bytes = out.GetBytes();
                std::memset(bytes, 0, 4);
                std::memcpy(bytes, sysex->sysexDump + offset, size_t(count));
                out.SetTime(sysex->deltaFrames);
                all = target->ReceiveEvent(out) && all;
            }
        }
    }
    // Counts calls that lost something between blocks, not single events; a refusal by the block's
    // own target shows only in the return value.
    if (!all && target == &betweenBlocks)
        droppedOutput.fetch_add(1, std::memory_order_relaxed);
    return all ? 1 : 0;
}

} // namespace Velmo::Audio::VSTHost
