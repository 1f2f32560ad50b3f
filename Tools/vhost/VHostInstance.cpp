/*
 * Hosts one plug-in instance: it creates the parameters object, answers that object's calls as
 * controller, transport and automation delegate, and keeps the table of context pointers the
 * algorithm reads. Create has to succeed before Pump, SaveState or LoadState, which use the
 * parameters object directly. PrepareBlock points the table at a block's channels, and the
 * transport answers are worked out from the sample count that AdvanceTransport moves. Set-value
 * requests may arrive on another thread, so they wait in a locked queue until Pump applies them.
 */
#include "Tools/vhost/VHostInstance.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>

#include "Velmo/System/FileReplacement.h"

namespace VHost
{

namespace
{
// GetCurrentTicksPerBeat reports this same figure, so dividing a reported tick position by it
// gives beats back.
constexpr int64_t TicksPerBeat = 960000;
constexpr char StateMagic[4] = {'V', 'H', 'S', 'T'};
// Chunks larger than this are refused when a state file is read.
constexpr uint32_t MaxChunkSize = 256u * 1024u * 1024u;
} // namespace

// Hands out a view of the packet vector, not a copy; the size counts packets, not bytes. Call it
// again after packets are added or cleared, since the size is only taken here.
AAX_CMidiStream* CMIDINode::GetNodeBuffer()
{
    stream.mBufferSize = uint32_t(packets.size());
    stream.mBuffer = packets.data();
    return &stream;
}

AAX_Result CMIDINode::PostMIDIPacket(const AAX_CMidiPacket* packet)
{
    // The constructor reserved Capacity packets, so refusing the one after that keeps push_back
    // from reallocating: no allocation during a block, and the pointer given by GetNodeBuffer
    // stays valid.
    if (!packet || packets.size() >= Capacity)
        return AAX_ERROR_INVALID_ARGUMENT;
    packets.push_back(*packet);
    return AAX_SUCCESS;
}

// Keeps references to the effect and component, which must outlive the instance. The table entries
// set here point at members of this object, so later changes to blockLength or the nodes show
// through without touching the table; a copied object would still point at the first one's
// members.
CInstance::CInstance(const CEffect& effect, const CComponent& component, double sampleRate)
    : effect(effect), component(component), sampleRate(sampleRate)
{
    fields[AAX_FieldBufferLength] = &blockLength;
    if (component.sideChainIn >= 0)
    {
        // The side chain is the channel after the main inputs: with a stereo main input, channels
        // 0 and 1, the index is 2. InputPointerCount counts the same extra channel.
        sideChainIndex = InputChannels();
        fields[AAX_FieldSideChain] = &sideChainIndex;
    }
    // The cast to the interface comes before the conversion to void*, because the reader can only
    // turn the void* back into an AAX_IMIDINode*, and a base class pointer need not equal the
    // address of the object.
    fields[AAX_FieldMIDIIn] = static_cast<AAX_IMIDINode*>(&midiIn);
    fields[AAX_FieldMIDIOut] = static_cast<AAX_IMIDINode*>(&midiOut);
}

// A stereo main output with one mono auxiliary stem gives 3; entries without a stem format add
// nothing.
int CInstance::OutputPointerCount() const
{
    int count = OutputChannels();
    for (const SAuxOutputStem& aux : component.auxOutputs)
        if (aux.stem != AAX_eStemFormat_None)
            count += AAX_STEM_FORMAT_CHANNEL_COUNT(aux.stem);
    return count;
}

CInstance::~CInstance()
{
    // Null when Create was never called or got no object. An object whose Initialize failed is
    // still uninitialised and deleted here, so Create's error paths need no cleanup.
    if (parameters)
    {
        parameters->Uninitialize();
        delete parameters;
    }
}

bool CInstance::Create(std::string& error)
{
    const auto proc = effect.procs.find(AAX_eProcPtrID_Create_EffectParameters);
    if (proc == effect.procs.end() || !proc->second)
    {
        error = "the effect has no parameters procedure";
        return false;
    }
    parameters = static_cast<AAX_IEffectParameters*>(proc->second());
    if (!parameters)
    {
        error = "the module could not create an instance";
        return false;
    }
    // This object is passed three times, once for each interface it implements. The module may
    // call back into it before Initialize returns, which is why the constructor has already filled
    // the context.
    if (parameters->Initialize(this, this, this) != AAX_SUCCESS)
    {
        error = "the instance failed to initialise";
        return false;
    }
    // The constructor leaves this entry null; only a PostPacket call fills it, so the check must
    // follow Initialize.
    if (!fields[AAX_FieldAlgorithm])
    {
        error = "the instance posted no algorithm object";
        return false;
    }
    return true;
}

std::string FoldedName(const std::string& text)
{
    std::string folded;
    bool blank = false;
    for (char c : text)
    {
        if (c == ' ' || c == '\t')
        {
            // A blank is only remembered here and written when another character follows, so
            // leading and trailing blanks vanish and a run becomes one: "  Low   Cut " gives "low
            // cut".
            blank = !folded.empty();
            continue;
        }
        if (blank)
            folded += ' ';
        blank = false;
        folded += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

namespace
{

std::string ValueText(AAX_IParameter& parameter)
{
    std::string text;
    parameter.GetValueString(32, &text);
    return text;
}

// The text `parameter` shows at `normalized`; its value is restored afterwards.
std::string TextAt(AAX_IParameter& parameter, double normalized)
{
    const double was = parameter.GetNormalizedValue();
    parameter.UpdateNormalizedValue(normalized);
    std::string text = ValueText(parameter);
    parameter.UpdateNormalizedValue(was);
    return text;
}

// The number a text starts with (after blanks); false when it starts with none. "-inf" and
// "inf" count as numbers, "nan" too (so that it can be refused).
bool LeadingNumber(const std::string& text, double& value, std::string* rest = nullptr)
{
    // For "12.0 dB" the value is 12 and the rest is "dB"; "-oo dB" has no leading number and
    // returns false, leaving the rest untouched.
    const char* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin)
        return false;
    if (rest)
    {
        std::string tail(end);
        while (!tail.empty() && tail.front() == ' ')
            tail.erase(tail.begin());
        while (!tail.empty() && tail.back() == ' ')
            tail.pop_back();
        *rest = tail;
    }
    return true;
}

// Half a unit of the last digit a number text shows ("12.00" -> 0.005).
double HalfLastDigit(const std::string& text)
{
    // Without a decimal point the result is 0.5, so "20 Hz" allows half a hertz.
    const size_t dot = text.find('.');
    int decimals = 0;
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            ++decimals;
    return 0.5 * std::pow(10.0, -decimals);
}
} // namespace

AAX_IParameter* CInstance::FindParameter(const std::string& name) const
{
    if (!parameters)
        return nullptr;
    // Identifiers win over names, and exact matches over folded ones, so parameters that differ
    // only in case can each still be reached. Among several equal matches the lowest index is
    // taken.
    if (AAX_IParameter* byId = parameters->FindParameter(name.c_str()))
        return byId;
    for (int32_t i = 0; i < parameters->GetNumberOfParameters(); ++i)
        if (AAX_IParameter* parameter = parameters->GetParameter(i))
            if (parameter->Name() == name)
                return parameter;
    const std::string wanted = FoldedName(name);
    // A name made only of blanks folds to nothing and would otherwise match a parameter whose own
    // name folds to nothing.
    if (wanted.empty())
        return nullptr;
    for (int32_t i = 0; i < parameters->GetNumberOfParameters(); ++i)
        if (AAX_IParameter* parameter = parameters->GetParameter(i))
            if (FoldedName(parameter->Identifier()) == wanted || FoldedName(parameter->Name()) == wanted)
                return parameter;
    return nullptr;
}

// The text is converted by the parameter itself; the range check afterwards only compares the
// number typed with the texts shown at both ends. The value is applied last, so a refused text
// leaves the parameter as it was.
bool CInstance::SetParameter(const std::string& name, const std::string& valueText, std::string& error)
{
    AAX_IParameter* parameter = FindParameter(name);
    if (!parameter)
    {
        error = "unknown parameter \"" + name + "\" (vhost describe lists them)";
        return false;
    }
    double normalized = 0.0;
    double given = 0.0;
    const bool numeric = LeadingNumber(valueText, given);
    if (numeric && std::isnan(given))
    {
        error = "bad value \"" + valueText + "\" for parameter \"" + parameter->Name() + "\": not a number";
        return false;
    }
    // Written as a negated range test so that a NaN result is refused too.
    if (!parameter->GetNormalizedValueFromString(valueText, &normalized) || !(normalized >= 0.0 && normalized <= 1.0))
    {
        error = "bad value \"" + valueText + "\" for parameter \"" + parameter->Name() + "\"";
        return false;
    }
    // A number beyond either end would be clamped: refused, naming the range.
    if (numeric)
    {
        const std::string low = TextAt(*parameter, 0.0), high = TextAt(*parameter, 1.0);
        // An end that shows no number ("-oo dB") bounds nothing on its side.
        double lowValue = 0.0, highValue = 0.0;
        const bool lowKnown = LeadingNumber(low, lowValue) && !std::isnan(lowValue);
        const bool highKnown = LeadingNumber(high, highValue) && !std::isnan(highValue);
        if (lowKnown || highKnown)
        {
            const double infinity = std::numeric_limits<double>::infinity();
            // An unknown end becomes infinite, so "-inf" passes when the low end reads "-oo dB".
            // The ends are swapped for a parameter whose shown number falls as its normalized
            // value rises.
            double least = lowKnown ? lowValue : -infinity, most = highKnown ? highValue : infinity;
            if (lowKnown && highKnown && least > most)
                std::swap(least, most);
            // The end texts are rounded, so a number may pass them by half their last digit: with
            // a top of "12.0 dB" the slack is 0.05, 12.04 is accepted and 12.1 refused. The
            // coarser end decides for both.
            const double slack = std::max(lowKnown ? HalfLastDigit(low) : 0.0, highKnown ? HalfLastDigit(high) : 0.0);
            if (given < least - slack || given > most + slack)
            {
                error = "value \"" + valueText + "\" is outside the range " + low + " .. " + high + " of parameter \"" +
                        parameter->Name() + "\"";
                return false;
            }
        }
    }
    parameters->UpdateParameterNormalizedValue(parameter->Identifier(), normalized);
    return true;
}

std::vector<CInstance::SParameterInfo> CInstance::ParameterInfos() const
{
    std::vector<SParameterInfo> infos;
    if (!parameters)
        return infos;
    for (int32_t i = 0; i < parameters->GetNumberOfParameters(); ++i)
    {
        AAX_IParameter* parameter = parameters->GetParameter(i);
        if (!parameter)
            continue;
        SParameterInfo info;
        info.identifier = parameter->Identifier();
        info.name = parameter->Name();
        info.continuous = parameter->GetType() == AAX_eParameterType_Continuous;
        info.steps = parameter->GetNumberOfSteps();
        info.value = ValueText(*parameter);
        info.minimum = TextAt(*parameter, 0.0);
        info.maximum = TextAt(*parameter, 1.0);
        info.defaultValue = TextAt(*parameter, parameter->GetNormalizedDefaultValue());
        double number = 0.0;
        std::string unit;
        // The upper end is tried first, so a range from "-oo dB" to "12.0 dB" still yields "dB".
        // When neither end starts with a number the unit stays empty.
        if (LeadingNumber(info.maximum, number, &unit) || LeadingNumber(info.minimum, number, &unit))
            info.unit = unit;
        // Steps are spread evenly with both ends included: 3 steps are read at 0, 0.5 and 1. At
        // least 2 steps are needed, or the division would be by zero.
        if (!info.continuous && info.steps >= 2 && info.steps <= 16)
            for (int step = 0; step < info.steps; ++step)
                info.values.push_back(TextAt(*parameter, double(step) / double(info.steps - 1)));
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<std::string> CInstance::DescribeParameters() const
{
    std::vector<std::string> lines;
    if (!parameters)
        return lines;
    for (int32_t i = 0; i < parameters->GetNumberOfParameters(); ++i)
    {
        AAX_IParameter* parameter = parameters->GetParameter(i);
        std::string value;
        parameter->GetValueString(32, &value);
        char line[512];
        // snprintf cuts a line at 511 characters instead of running past the buffer.
        std::snprintf(line, sizeof(line), "%-24s %-28s %s, %d steps, = %s", parameter->Identifier(),
                      ("\"" + parameter->Name() + "\"").c_str(),
                      parameter->GetType() == AAX_eParameterType_Continuous ? "continuous" : "discrete",
                      parameter->GetNumberOfSteps(), value.c_str());
        lines.emplace_back(line);
    }
    return lines;
}

int CInstance::Pump()
{
    // The queue is swapped out under the lock and applied after it is released. An update that
    // makes the module post another request would otherwise lock the same mutex twice; such a
    // request waits for the next Pump. Requests are applied in posting order, and the return value
    // is how many there were.
    std::vector<std::pair<std::string, double>> requestsNow;
    {
        std::lock_guard<std::mutex> lock(requestsLock);
        requestsNow.swap(pendingRequests);
    }
    for (const auto& request : requestsNow)
        parameters->UpdateParameterNormalizedValue(request.first.c_str(), request.second);
    return int(requestsNow.size());
}

// The file holds the magic, a 32-bit chunk count, then for each chunk its id, its size and its
// bytes, with integers in the machine's own byte order. LoadState reads the same layout.
bool CInstance::SaveState(const std::string& path, std::string& error)
{
    int32_t count = 0;
    parameters->GetNumberOfChunks(&count);
    std::string bytes(StateMagic, 4);
    const auto put = [&](uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
    put(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        AAX_CTypeID id = 0;
        uint32_t size = 0;
        parameters->GetChunkIDFromIndex(i, &id);
        parameters->GetChunkSize(id, &size);
        // The buffer must at least hold the header, because the id is written into it before the
        // module fills the chunk.
        if (size < sizeof(AAX_SPlugInChunkHeader))
            size = sizeof(AAX_SPlugInChunkHeader) + 8;
        std::vector<char> buffer(size, 0);
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(buffer.data());
        chunk->fChunkID = id;
        parameters->GetChunk(id, chunk);
        put(id);
        put(size);
        bytes.append(buffer.data(), size);
    }
    // Whole or not at all: the previous file stays until the new one is on the disk.
    Velmo::System::CFileReplacement file;
    if (!file.Begin(path.c_str(), "state file") || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
    {
        error = "cannot write the state file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CInstance::LoadState(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "state file not found: " + path;
        return false;
    }
    char magic[4] = {};
    uint32_t count = 0;
    file.read(magic, 4);
    file.read(reinterpret_cast<char*>(&count), 4);
    // The stream state is tested first, so a file too short for the header is refused before its
    // count is used.
    if (!file || std::memcmp(magic, StateMagic, 4) != 0 || count > 64)
    {
        error = "not a vhost state file: " + path;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        AAX_CTypeID id = 0;
        uint32_t size = 0;
        file.read(reinterpret_cast<char*>(&id), 4);
        file.read(reinterpret_cast<char*>(&size), 4);
        // The lower bound makes sure the header fields read below lie inside the buffer; the upper
        // one is checked before allocating, so a damaged size cannot ask for gigabytes.
        if (!file || size < sizeof(AAX_SPlugInChunkHeader) || size > MaxChunkSize)
        {
            error = "truncated or corrupt state file: " + path;
            return false;
        }
        // The extra zero byte ends the data with a terminator even if the chunk's own bytes have
        // none. The size limit keeps the addition from overflowing.
        std::vector<char> buffer(size + 1, 0);
        file.read(buffer.data(), std::streamsize(size));
        if (!file)
        {
            error = "truncated state file: " + path;
            return false;
        }
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(buffer.data());
        // The size field is what the module reads; it must not claim more than was read.
        if (chunk->fSize < 0 || uint32_t(chunk->fSize) > size)
            chunk->fSize = int32_t(size);
        parameters->SetChunk(id, chunk);
    }
    return true;
}

// Stores the pointer arrays without copying them, so they must stay alive until the algorithm has
// run. The block length needs no table update, since its entry already points at the member. The
// const_casts are needed because table entries are plain void*.
void CInstance::PrepareBlock(const float* const* inputs, float* const* outputs, int32_t count)
{
    inputPointers = inputs;
    outputPointers = outputs;
    blockLength = count;
    fields[AAX_FieldAudioIn] = const_cast<float**>(inputPointers);
    fields[AAX_FieldAudioOut] = const_cast<float**>(outputPointers);
}

AAX_Result CInstance::GetSampleRate(float* rate) const
{
    *rate = float(sampleRate);
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetInputStemFormat(AAX_EStemFormat* stem) const
{
    *stem = component.InputStem();
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetOutputStemFormat(AAX_EStemFormat* stem) const
{
    *stem = component.OutputStem();
    return AAX_SUCCESS;
}

AAX_Result CInstance::SetSignalLatency(int32_t samples)
{
    // Only recorded here; GetLatency hands it to the host, and the atomic lets another thread read
    // it.
    latency.store(samples);
    return AAX_SUCCESS;
}

AAX_Result CInstance::SendNotification(AAX_CTypeID type, const void*, uint32_t)
{
    if (type == AAX_eNotificationEvent_ParameterNameChanged)
        nameNotifications.fetch_add(1);
    return AAX_SUCCESS;
}

// Copies the packet into the field's own 8-byte slot and points the table at the slot, so the
// caller's data may go away afterwards. A later packet for the same field overwrites the slot in
// place.
AAX_Result CInstance::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size)
{
    if (field < 0 || field >= AAX_FieldCount || !data || size > 8)
        return AAX_ERROR_INVALID_ARGUMENT;
    std::memcpy(packetStorage[size_t(field)].data(), data, size);
    fields[size_t(field)] = packetStorage[size_t(field)].data();
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentTempo(double* bpm) const
{
    *bpm = tempo;
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentMeter(int32_t* numerator, int32_t* denominator) const
{
    *numerator = 4;
    *denominator = 4;
    return AAX_SUCCESS;
}

AAX_Result CInstance::IsTransportPlaying(bool* value) const
{
    *value = playing;
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentTickPosition(int64_t* ticks) const
{
    // Samples to seconds to beats: at 48000 Hz and 120 bpm, sample 48000 is 1 second, 2 beats and
    // 1920000 ticks. The current tempo is applied from sample 0, so changing it moves the
    // position.
    const double beats = double(samplePosition.load()) / sampleRate * tempo / 60.0;
    *ticks = int64_t(beats * double(TicksPerBeat));
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentNativeSampleLocation(int64_t* samples) const
{
    *samples = samplePosition.load();
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentTicksPerBeat(int64_t* ticks) const
{
    *ticks = TicksPerBeat;
    return AAX_SUCCESS;
}

// Bars and beats count from 1, with four beats to a bar as GetCurrentMeter reports. At 48000 Hz
// and 120 bpm, sample 132000 is 5.5 beats: bar 2, beat 2, 480000 ticks.
AAX_Result CInstance::GetBarBeatPosition(int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                         int64_t sampleLocation) const
{
    const double totalBeats = double(sampleLocation) / sampleRate * tempo / 60.0;
    const int64_t whole = int64_t(totalBeats);
    *bars = int32_t(whole / 4) + 1;
    *beats = int32_t(whole % 4) + 1;
    *displayTicks = int64_t((totalBeats - double(whole)) * double(TicksPerBeat));
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetCurrentLoopPosition(bool* looping, int64_t* startTick, int64_t* endTick) const
{
    *looping = false;
    *startTick = 0;
    *endTick = 0;
    return AAX_SUCCESS;
}

AAX_Result CInstance::GetTimeCodeInfo(int32_t* frameRate, int32_t* offset) const
{
    *frameRate = 0;
    *offset = 0;
    return AAX_SUCCESS;
}

AAX_Result CInstance::Touch(const char*)
{
    touches.fetch_add(1);
    return AAX_SUCCESS;
}

AAX_Result CInstance::Release(const char*) { return AAX_SUCCESS; }

AAX_Result CInstance::PostSetValueRequest(const char* parameterId, double normalized)
{
    requests.fetch_add(1);
    std::lock_guard<std::mutex> lock(requestsLock);
    // A null id is queued as an empty name, since a std::string must not be built from null.
    pendingRequests.emplace_back(parameterId ? parameterId : "", normalized);
    // The hook runs with the lock held, so it must not call Pump, SetRequestHook or
    // PostSetValueRequest, which take the same lock.
    if (requestHook != nullptr)
        requestHook(requestContext);
    return AAX_SUCCESS;
}

void CInstance::SetRequestHook(RequestHook hook, void* context)
{
    // Taking the requests' lock means that once this returns, no call to the previous hook is
    // still running and its context may be released.
    std::lock_guard<std::mutex> lock(requestsLock);
    requestHook = hook;
    requestContext = context;
}

} // namespace VHost
