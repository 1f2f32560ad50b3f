/*
 * Plays an audio file into the passing channels, one frame at a time, and blends it with the
 * input. A new path goes from UpdateInputs to the worker, where Load reads the file and leaves the
 * result in the pending record; TakePending moves it to the current record and posts the replaced
 * objects back to the worker for deletion. The posted-calls lock guards that exchange, and the
 * queue lock ties each load to the request it serves. ProcessBlock takes a finished record first,
 * then lines the position up with the host transport, and Step reads samples from there.
 */
#include "Velmo/Audio/DSP/Filters/AudioPlayer.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "Velmo/Audio/AudioFile.h"
#include "Velmo/Audio/DSP/EffectDescriptors.h"
#include "Velmo/Audio/DSP/EffectHelpers.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::DSP::Filters
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CEnumToText;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;

namespace
{
constexpr const char NoAudio[] = "No Audio";
constexpr const char TooLarge[] = "File too large";
constexpr const char OutsideFolder[] = "Path outside the documents folder";

// 0 means that no limit was set, and GetMaxFileBytes then falls back to the general audio data
// limit. Relaxed access is enough because no other data is published through this value.
std::atomic<uint64_t> maxFileBytes{0};

// A posted call carries a bare void pointer, so each type needs its own function to run the right
// destructor.
void DestroyCurve(void* p) { delete static_cast<CAudioDataCurve*>(p); }
void DestroyInfo(void* p) { delete static_cast<std::string*>(p); }
void DestroyResampler(void* p) { delete static_cast<CResampler*>(p); }

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundHalfAway64(double v) { return int64_t(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Takes over a text allocated with new[] and frees it; null gives an empty string.
std::string TakeText(char* text)
{
    std::string s = text ? text : "";
    delete[] text;
    return s;
}
} // namespace

void CAudioPlayer::SetMaxFileBytes(uint64_t bytes) { maxFileBytes.store(bytes, std::memory_order_relaxed); }

uint64_t CAudioPlayer::GetMaxFileBytes()
{
    const uint64_t set = maxFileBytes.load(std::memory_order_relaxed);
    return set != 0 ? set : GetMaxAudioDataBytes();
}

CAudioPlayer::CAudioPlayer(int channels)
    : frameProcessor(std::max(channels, 0), std::max(channels, 0), 0),
      processInfo(MakeSymmetricProcessInfo(std::max(channels, 0))), channelsCount(std::max(channels, 0))
{
    BuildDescriptors(channelsCount);
}

// Copies the settings but not the loaded audio. The records own their objects through raw
// pointers, so sharing them would delete them twice; the copy starts with no audio and has to load
// its own.
CAudioPlayer::CAudioPlayer(const CAudioPlayer& source)
    : IFilter(source), CBaseCoreDSPFilter(source), frameProcessor(source.frameProcessor),
      processInfo(source.processInfo), channelsCount(source.channelsCount), gain(source.gain), mix(source.mix),
      loop(source.loop), playing(source.playing), syncMode(source.syncMode)
{
    outputValues.SetSize(2);
    infoValues.texts.assign(1, NoAudio);
    // Has to be this object's own empty waveform, not one inside the source, which may be
    // destroyed earlier.
    outputCurves.data[0] = &emptyWaveform;
    ReserveChannels(source.current.channels.GetSize());
}

CAudioPlayer::~CAudioPlayer()
{
    // The worker writes to the pending record, so it has to be stopped before the records are
    // deleted here without a lock.
    worker.StopTask();
    for (SRecord* record : {&current, &pending})
    {
        delete record->curve;
        delete record->info;
        delete record->resampler;
    }
}

void CAudioPlayer::BuildDescriptors(int channels)
{
    // UpdateInputs, LoadRamps and UpdateOutputParams address these entries by number, so a change
    // in their order has to be made there too.
    inputParamInfos.Resize(7);
    inputParamInfos[0] = MakeFormattedParam(ContinuousParam, "Trim", "dB", -20, 20, 0, "%+.1f", "");
    inputParamInfos[1] = MakeFormattedParam(ContinuousParam, "Mix", "%", 0, 100, 100, "%.0f", "");
    inputParamInfos[2] = MakeFormattedParam(TriggerParam, "Toggle Play", "", 0, 1, 0, "%.0f", "");
    inputParamInfos[3] = CParamInfo(1, 0, 2, 0, "Sync", "", "", new CEnumToText("No;Playback;Play & Pos.", 0, false));
    inputParamInfos[4] = CParamInfo(0, 0, 1, 0, "Loop", "", "", new CEnumToText("No;Yes", 0, false));
    inputParamInfos[5] = MakeFormattedParam(ContinuousParam, "Play From", "%", 0, 100, 0, "%.0f", "");
    inputParamInfos[6] = MakeFormattedParam(IntegerParam, "Restart Trigger", "", 0, 999, 0, "%.0f", "");
    inputStringInfos.Resize(1);
    inputStringInfos[0] = CStringInfo("File Path");
    secondaryOutputParamInfos.Resize(2);
    secondaryOutputParamInfos[0] =
        CParamInfo(1, 0, 3, 0, "Status", "", "", new CEnumToText("No Audio;Loading;Paused;Playing", 0, false));
    secondaryOutputParamInfos[1] = CParamInfo(2, 0, 100, 0, "Play Head", "%");
    outputStringInfos.Resize(1);
    outputStringInfos[0] = CStringInfo("Info", "", NoAudio);
    outputCurveInfos.Resize(1);
    outputCurveInfos[0] = CCurveInfo("Waveform", "", CParamInfo(2, 0, 1, 0, "time"), CParamInfo(2, -1, 1, 0, "value"),
                                     nullptr);
    outputValues.SetSize(2);
    infoValues.texts.assign(1, NoAudio);
    outputCurves.data[0] = &emptyWaveform;
    ReserveChannels(channels);
}

// Every record holds at most max(channels, outputs) pointers: with the current array that
// large, taking a record never grows it on the audio thread.
void CAudioPlayer::ReserveChannels(int size)
{
    current.channels.SetSize(std::max(channelsCount, outputsCount), nullptr);
    current.channels.SetSize(size);
    pending.channels.SetSize(std::max(channelsCount, outputsCount), nullptr);
    pending.channels.SetSize(0);
}

const IConstFilterProductInfo& CAudioPlayer::GetProductInfo() const
{
    static const CFilterProductInfo info = MakeEffectProductInfo("Audio Player");
    return info;
}

void CAudioPlayer::UpdateInputs(const IConstFilterProperties& properties)
{
    const Containers::IConstValueVector<double>& values = properties.GetParamValues();
    if (values.GetCount() >= 7)
    {
        const Containers::IConstVector<Core::IDirty>& flags = properties.GetDirtyFlags(FilterObjectParams);
        // Decibels become a factor: 20 dB gives 10, 0 dB gives 1 and -20 dB gives 0.1.
        gain = std::pow(10.0, values.GetValue(0) * 0.05);
        mix = values.GetValue(1) * 0.01;
        const int sync = RoundToInt(values.GetValue(3));
        // A changed mode forces a fresh seek in the next block, even if the host position runs on
        // as expected.
        if (sync != syncMode)
        {
            syncMode = sync;
            positioned = false;
        }
        const double restart = values.GetValue(6);
        // The first update after OnInit only records the restart value. Otherwise a stored value
        // or the flags of the defaults would pass for a trigger and seek or start playback.
        if (paramsSeen)
        {
            if (restart != previousRestart)
            {
                // The percentage spans the first to the last sample: with 1001 samples, 25 % gives
                // position 250. Fewer than two samples give 0.
                const int64_t last = current.samplesCount < 2 ? 0 : current.samplesCount - 1;
                current.position = int64_t(double(last) * values.GetValue(5) * 0.01);
            }
            // The flag is the press and the value is not looked at. With Sync on, the toggle has
            // no effect, since the transport decides.
            const Core::IDirty* toggle = flags.GetCount() > 2 ? flags.GetAt(2) : nullptr;
            if (syncMode == 0 && toggle && toggle->IsDirty())
                playing = !playing;
        }
        previousRestart = restart;
        paramsSeen = true;
        loop = values.GetValue(4) > 0.5;
    }
    const Containers::IConstVector<Core::IDirty>& stringFlags = properties.GetDirtyFlags(FilterObjectStrings);
    if (stringFlags.GetCount() > 0 && stringFlags.GetAt(0) && stringFlags.GetAt(0)->IsDirty())
    {
        // The request is counted with the push, so the load can tell which request it serves.
        bool taken;
        {
            Core::CLockScope guard(worker.GetQueueLock());
            taken = worker.PushProperties(properties);
            if (taken)
                ++loadRequests;
        }
        // Triggered after the queue lock is released, because Load takes that lock first.
        if (taken)
            worker.TriggerTask();
        // While loading is set, Step plays silence and holds the position, and UpdateOutputObjects
        // holds back the new info text.
        infoDirty = true;
        loading = true;
    }
}

void CAudioPlayer::SetBypass(bool value)
{
    // Compared before the base call, while bypassed still has the old value.
    const bool changed = value != bypassed;
    CBaseCoreDSPFilter::SetBypass(value);
    if (syncMode == 0 && changed)
    {
        // With Sync off, bypass stops playback, and leaving it starts from the first sample, even
        // if the player was paused before.
        playing = !value;
        if (!value)
            current.position = 0;
    }
}

// Fills a fresh record on the worker. An early return leaves it without samples; where no info
// text was set either, ShowCurrent falls back to the "No Audio" text.
void CAudioPlayer::ReadFile(const char* path, SRecord& record)
{
    Core::CCharString full(path);
    char* documents = nullptr;
    System::GetDocumentsFolder(documents);
    const std::string base = TakeText(documents);
    const bool relative = !System::IsAbsolutePath(path);
    System::MakeAbsolutePath(full, base.c_str());
    // A relative path from a stored state must not climb out of the folder it names.
    Core::CCharString inside(full.GetCString());
    if (relative && !System::MakeRelativePath(inside, base.c_str()))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "audio player: \"%s\" refused: %s", path,
                                     OutsideFolder);
        record.info = new std::string(OutsideFolder);
        return;
    }
    // Devices and pipes named by a state would never end (or block the worker): only regular
    // files are read.
    std::error_code error;
    // The overloads with an error code report a failure instead of throwing it through the worker.
    if (!std::filesystem::is_regular_file(full.GetCString(), error))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "audio player: \"%s\" is not a file",
                                     full.GetCString());
        return;
    }
    const uintmax_t bytes = std::filesystem::file_size(full.GetCString(), error);
    // On failure file_size returns the largest possible value, so the error is tested first to
    // keep it from being reported as an oversized file.
    if (!error && bytes > GetMaxFileBytes())
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "audio player: \"%s\" refused: %s",
                                     full.GetCString(), TooLarge);
        record.info = new std::string(TooLarge);
        return;
    }
    std::unique_ptr<CAudioData> data = LoadAudioFile(full.GetCString(), 0.0, nullptr, 1);
    if (!data)
        return;
    std::string title;
    {
        TagLib::FileRef file(full.GetCString());
        // The title is taken as UTF-8; a file without a tag or with an empty title shows its file
        // name instead.
        if (!file.isNull() && file.tag())
            title = file.tag()->title().to8Bit(true);
    }
    if (title.empty())
        title = TakeText(System::GetFileNameWithoutExtension(full.GetCString()));
    record.info = new std::string(title);
    record.samplesCount = data->GetSamplesCount();
    const int fileChannels = data->GetStreams().GetCount();
    // A mono file puts the same pointer in each channel, so it sounds on all of them.
    if (fileChannels == 1)
        record.channels.SetSize(channelsCount, data->GetStreams().GetAt(0)->GetSamples());
    else
    {
        // A file with 6 channels in a player with 2 uses its first two; one with 2 in a player
        // with 4 fills two, and Step treats the rest as silent.
        record.channels.SetSize(std::min(fileChannels, channelsCount), nullptr);
        for (int c = 0; c < record.channels.GetSize(); ++c)
            record.channels[c] = data->GetStreams().GetAt(c)->GetSamples();
    }
    const double fileRate = data->GetSampleRate();
    if (loadRate != fileRate && record.samplesCount > 0 && fileRate != 0.0 && record.channels.GetSize() > 0)
    {
        // Output frames per file frame: a 44100 Hz file at 48000 Hz gives about 1.088.
        record.ratio = loadRate / fileRate;
        record.resampler = new CResampler(std::min(record.channels.GetSize(), MaxPlayedChannels), 0);
        record.resampler->GetLatency(record.ratio);
    }
    record.curve = new CAudioDataCurve;
    // The channel pointers aim into this data, which the curve now holds, so the curve and the
    // pointers have to be replaced together.
    record.curve->SetData(data.release());
}

// Both callers hold the posted-calls lock. The pointers are cleared after posting so that a second
// release cannot post them again; the channel pointers and the sample count are left for the
// caller to replace.
void CAudioPlayer::PostRelease(SRecord& record)
{
    if (record.curve)
        worker.PostCall(DestroyCurve, record.curve);
    if (record.resampler)
        worker.PostCall(DestroyResampler, record.resampler);
    if (record.info)
        worker.PostCall(DestroyInfo, record.info);
    record.curve = nullptr;
    record.resampler = nullptr;
    record.info = nullptr;
}

void CAudioPlayer::Load()
{
    int64_t generation;
    {
        // The pull and the count share one lock, so the number belongs to the properties pulled; a
        // path pushed later gets a higher one.
        Core::CLockScope guard(worker.GetQueueLock());
        worker.PullBlock(0);
        generation = loadRequests;
    }
    const CFilterProperties& properties = worker.GetWorkerProperties();
    const Containers::IConstVector<Core::IDirty>& flags =
        const_cast<CFilterProperties&>(properties).GetDirtyFlags(FilterObjectStrings);
    // A trigger that came only to free old objects finds no flagged path and goes straight to the
    // posted calls.
    if (flags.GetCount() > 0 && flags.GetAt(0) && flags.GetAt(0)->IsDirty())
    {
        SRecord record;
        record.channels.SetSize(0);
        const auto& strings = const_cast<CFilterProperties&>(properties).GetStringValues();
        StringItem* item = strings.GetCount() > 0 ? strings.GetValue(0) : nullptr;
        const char* path = item ? item->GetValue() : nullptr;
        // An empty path skips the read, but the empty record is still handed over and replaces the
        // audio being played.
        if (path && *path)
            ReadFile(path, record);
        // The file was read without this lock, so the audio side waits at most for the pointers to
        // be moved.
        Core::CLockScope guard(worker.GetPostedCallsLock());
        // Two loads can finish before the player takes one; the record that was not taken is
        // released here.
        PostRelease(pending);
        pending.channels.SetSize(record.channels.GetSize(), nullptr);
        for (int c = 0; c < record.channels.GetSize(); ++c)
            pending.channels[c] = record.channels[c];
        pending.position = 0;
        pending.samplesCount = record.samplesCount;
        pending.ratio = record.ratio;
        pending.curve = record.curve;
        pending.info = record.info;
        pending.resampler = record.resampler;
        pending.generation = generation;
        hasPending = true;
    }
    // Without this the same path would still be flagged and be read again at the next trigger.
    worker.ClearWorkerVariations();
    worker.RunPostedCalls();
}

void CAudioPlayer::TakePending()
{
    {
        Core::CLockScope guard(worker.GetPostedCallsLock());
        if (!hasPending)
            return;
        MovePendingToCurrent();
    }
    // The worker frees the replaced record.
    worker.TriggerTask();
}

// The caller holds the posted-calls lock.
void CAudioPlayer::MovePendingToCurrent()
{
    // Comes first, because the assignments below overwrite the only pointers to the old objects.
    PostRelease(current);
    // The current array holds at least the outputs count, which bounds every record.
    current.channels.SetSize(pending.channels.GetSize(), nullptr);
    for (int c = 0; c < pending.channels.GetSize(); ++c)
        current.channels[c] = pending.channels[c];
    current.position = 0;
    current.samplesCount = pending.samplesCount;
    current.ratio = pending.ratio;
    current.curve = pending.curve;
    current.info = pending.info;
    current.resampler = pending.resampler;
    current.generation = pending.generation;
    // The current record is now the one owner; leaving the pointers here would have the next load
    // or the destructor release them a second time.
    pending.curve = nullptr;
    pending.info = nullptr;
    pending.resampler = nullptr;
    pending.samplesCount = 0;
    hasPending = false;
    positioned = false;
    // A record of an earlier request keeps the player loading until the latest one arrives.
    loading = current.generation != loadRequests;
    ShowCurrent();
    curveFlags[0].SetDirty();
}

// The outputs never point at what was just posted for destruction.
void CAudioPlayer::ShowCurrent()
{
    outputCurves.data[0] = current.curve ? current.curve : &emptyWaveform;
    infoValues.texts[0] = current.info ? current.info->c_str() : NoAudio;
}

void CAudioPlayer::UpdateOutputParams()
{
    // Taken here as well as in ProcessBlock, so a finished load shows up even while no audio is
    // processed.
    TakePending();
    const bool hasSamples = current.samplesCount > 0;
    // The numbers follow the Status texts: 0 no audio, 1 loading, 2 paused, 3 playing. Loading
    // outranks the others.
    outputValues.SetValue(0, loading ? 1.0 : hasSamples ? (playing ? 3.0 : 2.0) : 0.0);
    // Position 500 of 1001 samples gives 50 %. A negative position, before the start of the file,
    // shows as 0, and fewer than two samples would divide by zero or less.
    outputValues.SetValue(
        1, current.samplesCount >= 2 ? 100.0 * double(std::max<int64_t>(current.position, 0)) /
                                           double(current.samplesCount - 1)
                                     : 0.0);
}

void CAudioPlayer::UpdateOutputObjects()
{
    if (!infoDirty || loading)
        return;
    infoDirty = false;
    infoFlags[0].SetDirty();
    ShowCurrent();
}

void CAudioPlayer::OnInit(const CFilterInitConfig&, bool changed)
{
    paramsSeen = false;
    // Load reads the rate and the channel count and writes the pending record, so the worker stays
    // stopped until all of them are set.
    worker.StopTask();
    frameProcessor.Resize(inputsCount, outputsCount);
    loadRate = sampleRate;
    // Without a change the loaded audio and its position survive the init.
    if (changed)
    {
        Core::CLockScope guard(worker.GetPostedCallsLock());
        for (SRecord* record : {&current, &pending})
        {
            // Deleted directly instead of posted, since the worker is stopped.
            delete record->curve;
            delete record->info;
            delete record->resampler;
            record->curve = nullptr;
            record->info = nullptr;
            record->resampler = nullptr;
            record->samplesCount = 0;
            record->position = 0;
            record->ratio = 1.0;
        }
        ReserveChannels(outputsCount);
        hasPending = false;
        ShowCurrent();
    }
    worker.RunPostedCalls();
    // A full record posts three calls, so eight leave room for two records.
    worker.ReservePostedCalls(8);
    worker.InitProperties(*this);
    worker.StartTask(&loadCommand, nullptr);
}

void CAudioPlayer::ProcessBlock(const CFilterProcessContext& context)
{
    TakePending();
    blockSize = context.samplesCount;
    // Bounds the fixed arrays in Step as well as the channels of the frame and the record.
    playedChannels = std::min({outputsCount, current.channels.GetSize(), MaxPlayedChannels});
    const ITransportInfo* transport = context.transport;
    // With Sync on, the player starts and stops with the host, and a start asks for a fresh seek.
    if (syncMode != 0 && transport && transport->IsPlaying() != playing)
    {
        playing = transport->IsPlaying();
        if (playing)
            positioned = false;
    }
    if (transport)
    {
        const int64_t p = transport->GetPositionInSamples();
        // Seeks only after a jump, a start or a new file. Between those the position runs on by
        // itself, free of the rounding that a seek in each block would bring in.
        if (syncMode == 2 && (p != expectedHostPosition || !positioned) && !loading && current.samplesCount > 0)
        {
            // Host samples become file samples: 48000 at a ratio of 48000/44100 gives 44100. With
            // Loop on, 25 in a file of 10 samples wraps to 5; a negative position is kept, and
            // Step counts it up to the start.
            int64_t h = current.ratio == 0.0 ? p : RoundHalfAway64(double(p) / current.ratio);
            if (loop && h >= 0)
                h %= current.samplesCount;
            if (h < current.samplesCount)
                current.position = h;
            else
            {
                current.position = 0;
                playing = false;
            }
            positioned = true;
        }
        expectedHostPosition = p;
    }
    // Neutral steps, a factor of 1 and an addition of 0, so a block without ramps keeps gain and
    // mix as they are.
    SCore core{this, 1.0, 0.0};
    frameProcessor.Process(*this, context, core);
    // At position 1000 with a block of 512 the next block is expected at 1512; any other position
    // counts as a jump.
    if (transport && transport->IsPlaying())
        expectedHostPosition += blockSize;
}

int CAudioPlayer::SCore::LoadRamps(const RampOrders& ramps)
{
    const Containers::IConstValueVector<double>* steps = ramps.GetCount() > 0 ? ramps.GetAt(0) : nullptr;
    if (!steps || steps->GetCount() < 2)
        return 0;
    // Trim moves evenly in decibels, so the gain step is a constant factor: 6 dB over 100 samples
    // is 0.06 dB each, a factor of about 1.0069, which multiplies up to about 1.995.
    gainStep = std::pow(10.0, steps->GetValue(0) * 0.05);
    mixStep = steps->GetValue(1) * 0.01;
    return 1;
}

void CAudioPlayer::SCore::AdvanceRamps(int)
{
    player->gain *= gainStep;
    player->mix += mixStep;
}

void CAudioPlayer::SCore::ProcessFrame(double* frame) { player->Step(frame); }

void CAudioPlayer::Step(double* frame)
{
    // Stays at zero when paused, loading or outside the file, so the blend below still runs and
    // fades the input by the mix.
    double s[MaxPlayedChannels] = {};
    int64_t consumed = 0;
    SRecord& r = current;
    const bool active = playing && !loading;
    if (active && r.samplesCount > 0 && r.position >= 0 && r.position < r.samplesCount)
    {
        if (r.resampler)
        {
            // The resampler has a converter for each record channel up to the slot count.
            const int converters = std::min(r.channels.GetSize(), MaxPlayedChannels);
            const float* inputs[MaxPlayedChannels];
            float produced[MaxPlayedChannels] = {};
            float* outputs[MaxPlayedChannels];
            for (int c = 0; c < converters; ++c)
            {
                inputs[c] = r.channels[c] + r.position;
                outputs[c] = &produced[c];
            }
            // Offers the file frames that a whole block needs, though one output frame is asked
            // for: 512 at 48000/44100 gives 471. The second bound keeps the read inside the file.
            const int64_t wanted = int64_t(std::ceil(double(blockSize) / r.ratio));
            const int frames = int(std::min(std::max<int64_t>(wanted, 1), r.samplesCount - r.position));
            consumed = r.resampler->Process(inputs, outputs, frames, 1, r.ratio);
            for (int c = 0; c < playedChannels; ++c)
                s[c] = produced[c];
        }
        else
        {
            for (int c = 0; c < playedChannels; ++c)
                s[c] = r.channels[c] ? double(r.channels[c][r.position]) : 0.0;
            consumed = 1;
        }
    }
    // With mix 0.25, gain 1, a sample of 0.8 and an input of 0.4 this gives 0.4 + 0.25 * 0.4 =
    // 0.5.
    for (int c = 0; c < playedChannels; ++c)
        frame[c] += mix * (gain * s[c] - frame[c]);
    // The same blend with a sample of 0, for outputs that the record does not reach.
    for (int c = playedChannels; c < outputsCount; ++c)
        frame[c] *= 1.0 - mix;
    if (active)
    {
        // Before the start of the file each frame counts as one sample; inside it the position
        // moves by what was really read.
        r.position += r.position < 0 ? 1 : consumed;
        // Without samples there is no end to reach, so playing stays on until a file arrives.
        if (r.samplesCount > 0 && r.position >= r.samplesCount)
        {
            if (loop)
                r.position = 0;
            else
                playing = false;
        }
    }
}

} // namespace Velmo::Audio::DSP::Filters
