/*
 * Records the impulse response of a plug-in into a WAV file. The action looks up its model objects
 * in Connect; Execute then duplicates the plug-in through its serialized state, so the slot's own
 * instance is not the one processed, and passes the duplicate's processor to
 * CaptureImpulseResponse. That function feeds silence, then a one-sample impulse, then silence
 * again, gathering output blocks until the response dies away, reaches its length limit or turns
 * unusable. The result is trimmed, folded to one channel where possible and written. A
 * process-wide counter numbers the files.
 */
#include "Velmo/Audio/PluginHost/SkinActions/ImpulseCaptureAction.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioPluginCustomPropertyInit.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/WavFileWriter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace Velmo::Audio::PluginHost
{

namespace
{

// Samples at or below this magnitude count as silence.
constexpr float CaptureSilenceThreshold = 1e-10f;
// Used when the caller gives a block size of zero or less.
constexpr int CaptureDefaultBlockSize = 4096;
constexpr double CaptureSeconds = 30.0;

// Shared by every action in the process and atomic, so it can be read and advanced from different
// threads. It moves on only after a file was written, so a failed capture leaves its number for
// the next attempt.
std::atomic<uint32_t> impulseCaptureCounter{1};

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double RoundHalfUp(double x) { return std::floor(x + 0.5); }

// A set of b-sample channel buffers seen as a stream vector.
class CBlockStreams
{
public:
    // The stream views hold raw pointers into `buffers`, so the vectors must keep their size and
    // storage for the life of this object.
    CBlockStreams(int channels, int samples)
        : buffers(size_t(channels), std::vector<float>(size_t(samples), 0.f)), samples(samples)
    {
        auto* views = channels > 0 ? new DSP::CAudioStream[size_t(channels)] : nullptr;
        for (int c = 0; c < channels; ++c)
            views[c] = DSP::CAudioStream(buffers[size_t(c)].data(), samples, 0, 1, false);
        streams = std::make_unique<DSP::CAudioStreams>(channels, views, true);
    }
    int GetCount() const { return int(buffers.size()); }
    DSP::CAudioStreams& Streams() { return *streams; }
    // Zeros every channel; `markSilent` also flags them silent (inputs), otherwise the flags
    // are cleared so that only the processor can mark an output silent.
    void Clear(bool markSilent)
    {
        for (int c = 0; c < GetCount(); ++c)
        {
            std::fill(buffers[size_t(c)].begin(), buffers[size_t(c)].end(), 0.f);
            streams->streams[c].silent = markSilent;
        }
    }
    void SetFirstSample(float value)
    {
        // Writes only index 0, so the buffers must already be zero for this to be a unit impulse.
        // The silent flag is cleared too, as a channel still marked silent would read as zeros.
        for (int c = 0; c < GetCount(); ++c)
        {
            streams->streams[c].silent = false;
            buffers[size_t(c)][0] = value;
        }
    }
    // Channel c as the processor left it (a channel marked silent reads as zeros).
    const float* Read(int c) { return streams->GetAt(c)->GetSamples(); }
    int Samples() const { return samples; }

private:
    std::vector<std::vector<float>> buffers;
    std::unique_ptr<DSP::CAudioStreams> streams;
    int samples;
};

// Silent and Sound let the capture go on; NonFinite and RunAway end it and make it refused.
enum class EBlockKind
{
    Silent,
    Sound,
    NonFinite,
    RunAway,
};

// Appends the output block to the capture and tells what it held.
EBlockKind AppendBlock(CBlockStreams& outputs, std::vector<std::vector<float>>& capture)
{
    // One sample above the threshold in any channel makes the whole block Sound.
    bool silent = true;
    for (int c = 0; c < outputs.GetCount(); ++c)
    {
        const float* samples = outputs.Read(c);
        std::vector<float>& channel = capture[size_t(c)];
        // The block is appended before it is examined, so an early return leaves later channels
        // shorter than this one. The caller refuses such a capture before anything relies on equal
        // lengths.
        channel.insert(channel.end(), samples, samples + outputs.Samples());
        for (int i = 0; i < outputs.Samples(); ++i)
        {
            const float x = samples[i];
            // Must come before the magnitude tests: comparisons with NaN are false, so a NaN would
            // otherwise pass as silence.
            if (!std::isfinite(x))
                return EBlockKind::NonFinite;
            const float magnitude = std::fabs(x);
            if (magnitude > MaxResponseMagnitude)
                return EBlockKind::RunAway;
            if (magnitude > CaptureSilenceThreshold)
                silent = false;
        }
    }
    return silent ? EBlockKind::Silent : EBlockKind::Sound;
}

void ProcessBlock(Plugin::IAudioProcessor& processor, CBlockStreams& inputs, CBlockStreams& outputs)
{
    // Removes the previous block's samples and silent flags, so channels the processor does not
    // write read as zeros instead of repeating old output.
    outputs.Clear(false);
    Plugin::ProcessContext context;
    context.inputs = &inputs.Streams();
    context.outputs = &outputs.Streams();
    context.samplesCount = inputs.Samples();
    processor.Process(context);
}

// The samples up to the last one above the silence threshold in any channel, every channel
// cut to that length; then one channel when all channels are equal (or there is none).
void TrimAndFold(std::vector<std::vector<float>>& capture)
{
    // Each channel is scanned backwards, but only down to the longest length found so far. If the
    // last audible samples are at indices 9 and 4, the first scan gives 10 and the second stops
    // without changing it. A capture that is silent throughout gives 0.
    size_t length = 0;
    for (const std::vector<float>& channel : capture)
        for (size_t i = channel.size(); i > length; --i)
            if (std::fabs(channel[i - 1]) > CaptureSilenceThreshold)
            {
                length = i;
                break;
            }
    for (std::vector<float>& channel : capture)
        channel.resize(length, 0.f);
    // A plug-in without outputs yields one empty channel, so `begin() + 1` and `front()` are valid
    // here and in WriteCapture.
    if (capture.empty())
        capture.emplace_back(length, 0.f);
    // The comparison is exact, so channels differing in a single sample stay separate. A lone
    // channel has nothing to compare with and passes.
    const bool allEqual = std::all_of(capture.begin() + 1, capture.end(),
                                      [&](const std::vector<float>& channel) { return channel == capture.front(); });
    if (allEqual)
        capture.resize(1);
}

bool WriteCapture(const char* path, const std::vector<std::vector<float>>& capture, double sampleRate)
{
    CWavFileWriter writer;
    const int channels = int(capture.size());
    // The conversion drops any fraction of the rate; the caller has already checked that it fits
    // 32 bits.
    if (!writer.Open(path, channels, uint32_t(sampleRate)))
        return false;
    const size_t frames = capture.front().size();
    constexpr size_t ChunkFrames = 4096;
    std::vector<float> chunk;
    chunk.reserve(ChunkFrames * size_t(channels));
    // Interleaves in pieces so that the whole response is not held twice: 10000 frames go out as
    // 4096, 4096 and 1808.
    for (size_t start = 0; start < frames; start += ChunkFrames)
    {
        const size_t count = std::min(ChunkFrames, frames - start);
        chunk.clear();
        for (size_t i = 0; i < count; ++i)
            for (const std::vector<float>& channel : capture)
                chunk.push_back(channel[start + i]);
        // A short write counts as failure, and the file begun is discarded.
        if (writer.WriteFrames(chunk.data(), count) != count)
        {
            writer.Discard();
            return false;
        }
    }
    return writer.Close();
}

ECaptureResult Refuse(std::string* message, const std::string& text)
{
    if (message)
        *message = text;
    return ECaptureResult::Refused;
}

// Falls back when the parameter is absent or its value is not finite, and otherwise drops the
// fraction towards zero: 2.9 gives 2, -1.5 gives -1.
int Truncated(const DataModel::IConstCaptureParam* param, int fallback)
{
    if (!param)
        return fallback;
    const double value = param->GetValue();
    if (!std::isfinite(value))
        return fallback;
    // Clamped first because converting a double outside the range of int is undefined.
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

} // namespace

ECaptureResult CaptureImpulseResponse(Plugin::IAudioProcessor& processor, double sampleRate, int maxBlockSize,
                                      const char* path, std::string* message)
{
    // Written as a negated comparison so that NaN is refused too. The upper bound is there because
    // the WAV writer receives the rate as a 32-bit integer.
    if (!(sampleRate > 0.0) || sampleRate > double(UINT32_MAX))
        return Refuse(message, "no usable sample rate");
    const int blockSize = maxBlockSize > 0 ? maxBlockSize : CaptureDefaultBlockSize;
    const DSP::IIOConfiguration& io = processor.GetCurrentIOConfiguration();
    const int inputsCount = io.GetInputs().GetCount();
    const int outputsCount = io.GetOutputs().GetCount();
    // Checked before the counts are used to size the buffers.
    if (inputsCount < 0 || outputsCount < 0 || inputsCount > MaxAudioDataChannels ||
        outputsCount > MaxAudioDataChannels)
        return Refuse(message, "the plug-in reports an unusable channel count");

    // At most 30 seconds plus the latency; always room for the impulse's own block. The
    // latency is read again after the settling, when the plug-in runs.
    const auto blocksFor = [&](int latency) {
        // At 48000 Hz with blocks of 4096 and no latency, 1440000 / 4096 = 351.56 becomes 352
        // blocks. A negative latency counts as zero.
        return std::max(1.0, RoundHalfUp((sampleRate * CaptureSeconds + std::max(latency, 0)) / blockSize));
    };
    // Computed in double, so large products cannot overflow an integer. The 352 blocks above need
    // 352 * 4096 * 2 * 4 = 11534336 bytes for two outputs.
    const auto fits = [&](double blocks) {
        return blocks * blockSize * std::max(outputsCount, 1) * sizeof(float) <= double(GetMaxAudioDataBytes());
    };
    // Refuses before any buffer is allocated or processing is started.
    if (!fits(blocksFor(processor.GetLatency())))
        return Refuse(message, "the response would not fit in memory");

    CBlockStreams inputs(inputsCount, blockSize);
    CBlockStreams outputs(outputsCount, blockSize);
    inputs.Clear(true);

    processor.StartProcessing();
    // One second of silence lets the plug-in settle; the same length of silence ends the
    // response.
    const int64_t secondBlocks = int64_t(RoundHalfUp(sampleRate / blockSize));
    // The output of these blocks is not kept.
    for (int64_t k = 0; k < secondBlocks; ++k)
        ProcessBlock(processor, inputs, outputs);

    // The latency may have changed since the first check, so both the limit and the memory test
    // are repeated with the new figure.
    const double maxBlocks = blocksFor(processor.GetLatency());
    if (!fits(maxBlocks))
    {
        // Processing has begun by now, so this return has to stop it first.
        processor.StopProcessing();
        return Refuse(message, "the response would not fit in memory");
    }

    std::vector<std::vector<float>> capture(static_cast<size_t>(outputsCount));
    // The impulse enters every input channel at once and lasts for one block; the inputs are
    // silenced again right after it, or each later block would carry another impulse.
    inputs.SetFirstSample(1.f);
    ProcessBlock(processor, inputs, outputs);
    inputs.Clear(true);
    EBlockKind kind = AppendBlock(outputs, capture);
    const auto usable = [&] { return kind == EBlockKind::Silent || kind == EBlockKind::Sound; };
    // Counts consecutive silent blocks after the impulse's own block, which is not included even
    // when silent.
    int64_t silentRun = 0;
    // Starts at 1 because the impulse's block is already captured. With 12 blocks to the second,
    // the loop ends after 12 silent blocks in a row; any sound in between sets the count back to
    // 0.
    for (int64_t processed = 1; usable() && secondBlocks > 0 && processed < int64_t(maxBlocks) &&
                                silentRun < secondBlocks;
         ++processed)
    {
        ProcessBlock(processor, inputs, outputs);
        kind = AppendBlock(outputs, capture);
        silentRun = kind == EBlockKind::Silent ? silentRun + 1 : 0;
    }
    // Stopped before the outcome is examined, so none of the returns below leaves the processor
    // running.
    processor.StopProcessing();

    if (kind == EBlockKind::NonFinite)
        return Refuse(message, "the plug-in returned NaN or infinite values");
    if (kind == EBlockKind::RunAway)
        return Refuse(message, "the plug-in's response runs away (louder than +80 dB)");

    TrimAndFold(capture);
    // A null path is reported as a failed write, and only after the whole capture has run.
    if (!path || !WriteCapture(path, capture, sampleRate))
    {
        if (message)
            *message = std::string("could not write \"") + (path ? path : "") + "\"";
        return ECaptureResult::WriteFailed;
    }
    // An empty message tells Execute that there is nothing to log.
    if (message)
        message->clear();
    return ECaptureResult::Written;
}

// The sample rate and block size ids have defaults for null or empty text; the plug-in property id
// has none. The ids are only stored here, so a change takes effect at the next Connect.
void CCapturePluginAsImpulseAction::SetIds(const char* pluginPropertyIdText, const char* sampleRateParamIdText,
                                           const char* maxBlockSizeParamIdText)
{
    pluginPropertyId = pluginPropertyIdText ? pluginPropertyIdText : "";
    sampleRateParamId = sampleRateParamIdText && *sampleRateParamIdText ? sampleRateParamIdText : "dsp.sample_rate";
    maxBlockSizeParamId =
        maxBlockSizeParamIdText && *maxBlockSizeParamIdText ? maxBlockSizeParamIdText : "dsp.max_block_size";
}

bool CCapturePluginAsImpulseAction::Connect(AppEngine::IAppModelConnect& model)
{
    // Drops the pointers from an earlier connection, so a failed lookup cannot leave one from
    // another model behind.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    using AppEngine::GetObjectById;
    using DataModel::IConstCaptureParam;
    pluginProperty =
        GetObjectById<DataModel::IConstCaptureCustomProperty>(model, pluginPropertyId.c_str(), log, "object");
    sampleRateParam = GetObjectById<IConstCaptureParam>(model, sampleRateParamId.c_str(), log, "object");
    maxBlockSizeParam = GetObjectById<IConstCaptureParam>(model, maxBlockSizeParamId.c_str(), log, "object");
    connectedInputsParam = GetObjectById<IConstCaptureParam>(model, "dsp.connected_inputs_count", log, "object");
    connectedOutputsParam = GetObjectById<IConstCaptureParam>(model, "dsp.connected_outputs_count", log, "object");
    inputBussesParam = GetObjectById<IConstCaptureParam>(model, "dsp.input_busses_count", log, "object");
    outputBussesParam = GetObjectById<IConstCaptureParam>(model, "dsp.output_busses_count", log, "object");
    global = GetObjectById<Runtime::INamedObjectsFactory>(model, "global", log, "object");
    // Only these two are required; MakeAudioInitRecord has fallbacks for the other parameters. A
    // false return does not clear the pointers that were found.
    return pluginProperty && sampleRateParam;
}

void CCapturePluginAsImpulseAction::Disconnect()
{
    pluginProperty = nullptr;
    sampleRateParam = maxBlockSizeParam = nullptr;
    connectedInputsParam = connectedOutputsParam = inputBussesParam = outputBussesParam = nullptr;
    global = nullptr;
}

DSP::CAudioInitRecord CCapturePluginAsImpulseAction::MakeAudioInitRecord() const
{
    // Fallbacks differ by field. A missing block size becomes 0, which the capture replaces with
    // its default, while a missing sample rate becomes 0.0, which it refuses. Unknown channel
    // counts are -1 and unknown bus counts 0.
    DSP::CAudioInitRecord record;
    record.sampleRate = sampleRateParam ? sampleRateParam->GetValue() : 0.0;
    record.maxBlockSize = Truncated(maxBlockSizeParam, 0);
    record.inputsCount = Truncated(connectedInputsParam, -1);
    record.outputsCount = Truncated(connectedOutputsParam, -1);
    record.inputBusesCount = Truncated(inputBussesParam, 0);
    record.outputBusesCount = Truncated(outputBussesParam, 0);
    return record;
}

// Only looks at the number the next file would get; it does not reserve it.
uint32_t CCapturePluginAsImpulseAction::GetNextCaptureNumber() { return impulseCaptureCounter.load(); }

void CCapturePluginAsImpulseAction::Execute()
{
    lastPath.clear();
    lastMessage.clear();
    // Path and message are cleared first because Capture does not set them on every path: without
    // a plug-in or a duplicate it returns with both empty, and nothing is logged.
    lastResult = Capture();
    if (!lastMessage.empty())
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s", lastMessage.c_str());
}

ECaptureResult CCapturePluginAsImpulseAction::Capture()
{
    using DataModel::Objects::IDynamicPropertyValue;
    if (!pluginProperty)
        return ECaptureResult::NoPlugin;
    const IDynamicPropertyValue& value = pluginProperty->GetValue();
    if (!value.GetInterface(Plugin::IAudioPlugin::InterfaceId))
        return ECaptureResult::NoPlugin;
    // Only used in the failure message; stays empty when the value does not offer the hosted
    // plug-in interface.
    std::string name;
    if (const auto* hosted =
            static_cast<const IAudioPluginPropertyValue*>(value.GetInterface(IAudioPluginPropertyValue::InterfaceId)))
        name = hosted->GetPluginName().GetCString();

    // The duplicate is made the way a stored slot is restored: a new value of the same class,
    // connected like the slot's own and reading the slot's saved state.
    Serialization::CMemDataObject state;
    // The returns from here to the connection below need no disconnecting, as the copy is not yet
    // connected.
    if (!value.Serialize(state))
        return ECaptureResult::NotDuplicated;
    std::unique_ptr<IDynamicPropertyValue> copy(static_cast<IDynamicPropertyValue*>(
        Runtime::CreateObject(value.GetTypeId(), Runtime::TInterfaceId<IDynamicPropertyValue>::Get())));
    if (!copy)
        return ECaptureResult::NotDuplicated;
    const DSP::CAudioInitRecord record = MakeAudioInitRecord();
    // The copy is connected before it reads its state, and disconnected at the end while it still
    // exists.
    Plugin::ConnectCustomPropertyValue(copy.get(), &pluginProperty->GetInfo(), global, &record);
    copy->DeSerialize(state);

    // Remains the answer when the copy offers no plug-in interface or no audio processor.
    ECaptureResult result = ECaptureResult::NotDuplicated;
    auto* plugin = static_cast<Plugin::IAudioPlugin*>(copy->GetInterface(Plugin::IAudioPlugin::InterfaceId));
    if (Plugin::IAudioProcessor* processor = plugin ? plugin->GetAudioProcessor() : nullptr)
    {
        char* folder = nullptr;
        const bool haveFolder = System::GetDocumentsFolder(folder);
        // Copied into a string so that the returned array can be released at once; a null folder
        // becomes an empty path and is reported below.
        std::string path = folder ? folder : "";
        delete[] folder;
        if (!haveFolder || path.empty())
        {
            result = ECaptureResult::WriteFailed;
            lastMessage = "no documents folder";
        }
        else
        {
            if (path.back() != '/')
                path += '/';
            // Read once, so the file name and the later increment use the same number: 3 gives
            // "IRCapture3.wav".
            uint32_t number = impulseCaptureCounter.load();
            path += "IRCapture" + std::to_string(number) + ".wav";
            lastPath = path;
            result = CaptureImpulseResponse(*processor, record.sampleRate, record.maxBlockSize, path.c_str(),
                                            &lastMessage);
            // Advances the counter only if it still holds the number used for this file; if
            // another capture has moved it on meanwhile, it is left alone.
            if (result == ECaptureResult::Written)
                impulseCaptureCounter.compare_exchange_strong(number, number + 1);
        }
        // Wraps the bare reason in a full sentence with the plug-in's name; an empty message means
        // success and stays empty.
        if (!lastMessage.empty())
            lastMessage = "Impulse response capture of \"" + name + "\" failed: " + lastMessage + ".";
    }
    Plugin::DisconnectCustomPropertyValue(copy.get(), global);
    return result;
}

} // namespace Velmo::Audio::PluginHost
