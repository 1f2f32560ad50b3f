// A VST 2 effect for the host tests. It logs every dispatcher call it receives (and the host
// answers it asks for) into a text that the tests read through the exported VST2Test...
// functions. Variants are chosen at compile time:
//   VST2_TEST_CHUNKS     programs and state as chunks, answers "bypass"
//   VST2_TEST_SHELL      a shell of three sub-plug-ins
//   VST2_TEST_EDITOR     has an editor and exports only "main"
//   VST2_TEST_NO_ENTRY   exports no entry point
//   VST2_TEST_NULL_ENTRY the entry point returns null
// The effect has 4 parameters, 3 programs, 2 inputs and 2 outputs, a latency of 7 samples;
// output = input * 2 * parameter 0; MIDI and SysEx events are echoed back to the host.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/VST2/VST2Interface.h"

using namespace Velmo::Platform::VST2;

// C linkage and default visibility keep these symbols findable by their plain names, even in a
// build that hides symbols by default.
#define VST2_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

constexpr int ParamsCount = 4;
constexpr int ProgramsCount = 3;
constexpr VstInt32 PlainID = MakeFourCC('Q', 'x', 'T', '1');

// The raw bytes of this struct are the chunk format: 32 bytes of name plus 4 floats make 48 bytes
// per program and 144 for a bank. Changing a field changes which chunk sizes ApplyChunk accepts.
struct CProgram
{
    char name[32];
    float params[ParamsCount];
};

// CreateEffect allocates it and effClose deletes it. The host holds just the address of the
// `effect` member, and Self gets back from there through the `object` pointer.
struct CTestEffect
{
    AEffect effect{};
    audioMasterCallback host = nullptr;
    CProgram programs[ProgramsCount] = {{"Init", {0.5f, 0.f, 0.f, 0.f}},
                                        {"Bright", {0.75f, 0.25f, 0.5f, 0.1f}},
                                        {"Dark", {0.25f, 0.75f, 1.f, 0.9f}}};
    // Stays within 0..2 because effSetProgram ignores other values; Param indexes with it
    // unchecked.
    int current = 0;
    bool bypassed = false;
    std::string name = "Test Effect";
    // Backs the pointer given out by effGetChunk, which therefore holds until the next effGetChunk
    // or effClose.
    std::vector<char> chunk;
    // Position in the sub-plug-in enumeration. It only moves forward, so one instance can be
    // enumerated once.
    int shellIndex = 0;
};

// Guards logText, which may be written and read from different threads.
std::mutex logMutex;
std::string logText;
// Besides the log, this also turns off the time query in ProcessReplacing, so lastTime is not
// refreshed while it is set.
bool quiet = false;
int tailAnswer = 1;
// The effect that the exported test functions act on. With two effects open, closing the newer one
// leaves this null; it does not fall back to the older one.
CTestEffect* lastEffect = nullptr;
// The editor's rectangle (top, left, bottom, right), or none.
ERect editorRect{0, 0, 200, 300};
bool editorRectMissing = false;
int editIdles = 0;
VstTimeInfo lastTime{};
bool hasLastTime = false;
// While set, every block calls each host opcode below 80 from processReplacing, as some
// plug-ins do (audioMasterIOChanged when their latency changes, automation, size requests).
std::atomic<int> callHostInProcess{0};
// Counts blocks that made the calls, not single calls: one block adds 1 after its 80 opcodes.
std::atomic<int> hostCallsInProcess{0};
// Channel counts the next block switches to before those calls (0: none).
std::atomic<int> channelsInProcess{0};

void Log(const std::string& line)
{
    if (quiet)
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    logText += line;
    logText += '\n';
}

// Declared apart from its definition because GCC takes the format attribute, which checks the
// arguments against the format, only on a declaration in this position.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut off, still terminated.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Formats only when logging, so that a quiet effect allocates nothing while processing.
#define LOGF(args)                                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!quiet)                                                                                                    \
            Log(Format args);                                                                                          \
    } while (0)

CTestEffect* Self(AEffect* effect) { return static_cast<CTestEffect*>(effect->object); }

// Refers into the current program, so an edit stays with that program when the host switches away
// and back. The index is not checked here; callers pass a checked index or a constant.
float& Param(CTestEffect* self, int index) { return self->programs[self->current].params[index]; }

void SetParameter(AEffect* effect, VstInt32 index, float value)
{
    if (index >= 0 && index < ParamsCount)
        Param(Self(effect), index) = value;
}

float GetParameter(AEffect* effect, VstInt32 index)
{
    return index >= 0 && index < ParamsCount ? Param(Self(effect), index) : 0.f;
}

void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    CTestEffect* self = Self(effect);
    if (!quiet)
    {
        // The answer is copied because the structure belongs to the host. A null answer leaves the
        // previous copy in place.
        if (auto* time = reinterpret_cast<VstTimeInfo*>(self->host(effect, audioMasterGetTime, 0, 0, nullptr, 0.f)))
        {
            lastTime = *time;
            hasLastTime = true;
        }
        LOGF(("process %d", frames));
    }
    // Read before the channel switch below, so the block that switches still processes the number
    // of channels its buffers were passed with.
    const int outputsCount = effect->numOutputs;
    if (callHostInProcess.load())
    {
        // The exchange takes the request and clears it in one step, so one request changes one
        // block and is not repeated by the next.
        if (const int channels = channelsInProcess.exchange(0))
            effect->numInputs = effect->numOutputs = channels;
        // Opcodes 0 to 79 get index 0, a null pointer and 0.25; the value is 0 except for
        // audioMasterSizeWindow, which gets 300.
        for (VstInt32 opcode = 0; opcode < 80; ++opcode)
            self->host(effect, opcode, 0, opcode == audioMasterSizeWindow ? 300 : 0, nullptr, 0.25f);
        ++hostCallsInProcess;
    }
    // Read once per block, after the host calls, so the gain is constant within a block. "Init"
    // has 0.5 and passes audio unchanged; "Bright" has 0.75 and multiplies by 1.5.
    const float gain = 2.f * Param(self, 0);
    for (int c = 0; c < outputsCount; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * gain;
}

void Echo(CTestEffect* self, VstEvents* events)
{
    // Sent back one by one through a list of its own, as plug-ins do.
    VstEvent* const* list = events->events;
    for (int i = 0; i < events->numEvents; ++i)
    {
        // Null entries are skipped. Events of other types are not logged but still go back to the
        // host.
        VstEvent* event = list[i];
        if (!event)
            continue;
        if (event->type == kVstMidiType)
        {
            // The casts to uint8_t prevent sign extension where char is signed: a status byte 0x90
            // would otherwise print as ffffff90.
            auto* midi = reinterpret_cast<VstMidiEvent*>(event);
            LOGF(("midi %02x %02x %02x @%d", unsigned(uint8_t(midi->midiData[0])),
                       unsigned(uint8_t(midi->midiData[1])), unsigned(uint8_t(midi->midiData[2])), midi->deltaFrames));
        }
        else if (event->type == kVstSysExType)
        {
            auto* sysex = reinterpret_cast<VstMidiSysexEvent*>(event);
            // Checked here as well as inside LOGF, because building the hex text allocates even if
            // it is not logged.
            if (!quiet)
            {
                std::string bytes;
                for (int b = 0; b < sysex->dumpBytes; ++b)
                    bytes += Format("%02x", unsigned(uint8_t(sysex->sysexDump[b])));
                LOGF(("sysex %s @%d", bytes.c_str(), sysex->deltaFrames));
            }
        }
        // This list lives on the stack and points at the sender's event, so the host has to use or
        // copy both before its callback returns.
        VstEvents one{};
        one.numEvents = 1;
        one.events[0] = event;
        self->host(&self->effect, audioMasterProcessEvents, 0, 0, &one, 0.f);
    }
}

void CopyText(void* ptr, const char* text, size_t room)
{
    // `room` includes the terminator, so a longer text is cut to room - 1 characters.
    std::snprintf(static_cast<char*>(ptr), room, "%s", text);
}

// Chunk: for a bank every program (name then values), for a program the current one.
void BuildChunk(CTestEffect* self, bool bank)
{
    // Refilling may reallocate the vector, which ends the life of a chunk pointer given out
    // earlier.
    self->chunk.clear();
    auto append = [self](const CProgram& program)
    {
        // Copies the memory as it is, with the floats in the machine's own byte order.
        const char* bytes = reinterpret_cast<const char*>(&program);
        self->chunk.insert(self->chunk.end(), bytes, bytes + sizeof(CProgram));
    };
    if (bank)
        for (const CProgram& program : self->programs)
            append(program);
    else
        append(self->programs[self->current]);
}

VstIntPtr ApplyChunk(CTestEffect* self, bool bank, const char* data, VstIntPtr size)
{
    // The size has to match exactly, 144 bytes for a bank or 48 for a program; otherwise 0 is
    // returned and no program is touched.
    const size_t count = bank ? ProgramsCount : 1;
    if (!data || size != VstIntPtr(count * sizeof(CProgram)))
        return 0;
    if (bank)
        std::memcpy(self->programs, data, count * sizeof(CProgram));
    else
        std::memcpy(&self->programs[self->current], data, sizeof(CProgram));
    // Names from a chunk may lack a terminator. Forcing one into the last byte keeps later "%s"
    // copies inside the array.
    for (CProgram& program : self->programs)
        program.name[sizeof program.name - 1] = 0;
    return 1;
}

const char* ShellNames[] = {"Shell One", "Shell Two", "Shell Three"};
// Matches ShellNames by position. The loops over both use a literal 3, so a new entry must be
// added to both arrays and to those limits. An ID of 0 cannot be used, since 0 ends the
// enumeration, while the negative -2 is a valid ID.
const VstInt32 ShellIDs[] = {1000, -2, MakeFourCC('Q', 'x', 'S', '3')};

VstIntPtr Dispatcher(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    CTestEffect* self = Self(effect);
    // Logged before the switch, while `self` still exists for effClose. Idle calls are counted
    // instead, so repeated ones do not fill the log.
    if (opcode != effEditIdle)
        LOGF(("op %d %d %ld %g", opcode, index, long(value), double(opt)));
    switch (opcode)
    {
    case effOpen:
        // The host is asked inside the LOGF arguments, so in quiet mode neither question is sent.
        LOGF(("open blocksize %ld rate %ld", long(self->host(effect, audioMasterGetBlockSize, 0, 0, nullptr, 0.f)),
                   long(self->host(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.f))));
        return 0;
    case effClose:
        // Clearing the pointer first makes later test calls report that no effect exists. The
        // delete also frees the AEffect, a member of `self`, so the host must not use it after
        // this call.
        if (lastEffect == self)
            lastEffect = nullptr;
        delete self;
        return 0;
    case effSetProgram:
        if (value >= 0 && value < ProgramsCount)
            self->current = int(value);
        return 0;
    case effGetProgram:
        return self->current;
    case effSetProgramName:
        if (ptr)
            CopyText(self->programs[self->current].name, static_cast<const char*>(ptr), 32);
        LOGF(("program name %s", ptr ? static_cast<const char*>(ptr) : "(null)"));
        return 0;
    case effGetProgramName:
        // The stored name can have 31 characters, but this answer is cut to 23 plus the
        // terminator.
        CopyText(ptr, self->programs[self->current].name, 24);
        return 0;
    case effGetProgramNameIndexed:
        if (index < 0 || index >= ProgramsCount)
            return 0;
        CopyText(ptr, self->programs[index].name, 24);
        return 1;
    case effGetParamLabel:
        CopyText(ptr, index == 0 ? "dB" : "", 8);
        return 0;
    case effGetParamDisplay:
        // Shows the gain in decibels: parameter 0 at 0.5 gives 20 * log10(1) = "0.0". The floor of
        // 1e-6 turns silence into "-120.0" instead of minus infinity, which also fits the 8 bytes.
        if (index == 0)
            CopyText(ptr, Format("%.1f", 20.0 * std::log10(std::max(1e-6, 2.0 * Param(self, 0)))).c_str(), 8);
        else
            CopyText(ptr, "", 8);
        return 0;
    case effGetParamName:
    {
        // The third name ends in the single byte 0xE9, which is not valid UTF-8 on its own, so a
        // host has to convert it or cope with it.
        static const char* names[ParamsCount] = {"Gain", "Mix", "Caf\xE9", "Drive"};
        if (index >= 0 && index < ParamsCount)
            CopyText(ptr, names[index], 16);
        return 0;
    }
    case effString2Parameter:
        // Only "Drive" converts texts of the form "v=<number>".
        if (index == 3 && ptr && std::strncmp(static_cast<const char*>(ptr), "v=", 2) == 0)
        {
            // "v=0.25" stores 0.25. Text without a number after "v=" makes atof return 0, which is
            // stored and reported as success too.
            Param(self, 3) = float(std::atof(static_cast<const char*>(ptr) + 2));
            return 1;
        }
        return 0;
    case effVendorSpecific:
        // Cockos text extensions, answered for "Drive" only.
        if (value == 3 && index == effGetParamDisplay && ptr)
        {
            // In these calls `index` holds the wrapped opcode, `value` the parameter and `opt` the
            // value to show. The effect's own parameter is not read: 0.5 gives "drive 0.50".
            CopyText(ptr, Format("drive %.2f", double(opt)).c_str(), 256);
            return kCockosHandled;
        }
        if (value == 3 && index == effString2Parameter && ptr)
        {
            const char* text = static_cast<const char*>(ptr);
            if (std::strncmp(text, "drive ", 6) != 0)
                return 0;
            // The answer overwrites the input in the same buffer: "drive 0.5" becomes "0.5".
            // Format finishes its own string before the copy starts, so the overlap does no harm.
            // The parameter itself is not changed.
            CopyText(ptr, Format("%g", std::atof(text + 6)).c_str(), 256);
            return kCockosHandled;
        }
        return 0;
    case effGetChunk:
        // Index 0 asks for the whole bank, any other index for the current program; effSetChunk
        // reads it the same way.
        BuildChunk(self, index == 0);
        *static_cast<void**>(ptr) = self->chunk.data();
        return VstIntPtr(self->chunk.size());
    case effSetChunk:
        return ApplyChunk(self, index == 0, static_cast<const char*>(ptr), value);
    case effProcessEvents:
        if (ptr)
            Echo(self, static_cast<VstEvents*>(ptr));
        return 1;
    case effGetInputProperties:
    case effGetOutputProperties:
        // Describes two pins per direction whatever numInputs and numOutputs currently say.
        if (index < 0 || index > 1 || !ptr)
            return 0;
        std::memset(ptr, 0, sizeof(VstPinProperties));
        CopyText(static_cast<VstPinProperties*>(ptr)->label,
                 Format("%s %c", opcode == effGetInputProperties ? "In" : "Out", index == 0 ? 'L' : 'R').c_str(), 64);
        return 1;
    case effGetPlugCategory:
#ifdef VST2_TEST_SHELL
        // The ID is 0 only when the shell itself was opened; a chosen sub-plug-in has its own ID
        // and reports itself as an ordinary effect.
        if (effect->uniqueID == 0)
            return kPlugCategShell;
#endif
        return kPlugCategEffect;
    case effSetSpeakerArrangement:
    {
        // The input arrangement arrives as a pointer inside the integer argument, the output one
        // in `ptr`.
        auto* in = reinterpret_cast<VstSpeakerArrangement*>(value);
        auto* out = static_cast<VstSpeakerArrangement*>(ptr);
        if (in && out)
            LOGF(("arrangement %d/%d %d/%d", in->type, in->numChannels, out->type, out->numChannels));
        // Mono and stereo are accepted on either side, but nothing is stored and the channel
        // counts stay as they are.
        return in && out && in->numChannels <= 2 && out->numChannels <= 2 ? 1 : 0;
    }
    case effSetBypass:
        self->bypassed = value != 0;
        return 1;
    case effGetEffectName:
        CopyText(ptr, self->name.c_str(), 64);
        return 1;
    case effGetVendorString:
        CopyText(ptr, "Velmo Tests", 64);
        return 1;
    case effGetProductString:
        CopyText(ptr, "Test Suite", 64);
        return 1;
    case effCanDo:
    {
        const char* text = static_cast<const char*>(ptr);
        if (!text)
            return 0;
        LOGF(("cando %s", text));
        // Announces the text calls answered under effVendorSpecific.
        if (std::strcmp(text, "hasCockosExtensions") == 0)
            return 0xBEEF0000;
#ifdef VST2_TEST_CHUNKS
        if (std::strcmp(text, "bypass") == 0)
            return 1;
#endif
        return 0;
    }
    case effGetTailSize:
        return tailAnswer;
    case effShellGetNextPlugin:
        // After the third name the call returns 0 and leaves the buffer alone, which tells the
        // host to stop.
        if (self->shellIndex >= 3)
            return 0;
        CopyText(ptr, ShellNames[self->shellIndex], 64);
        return ShellIDs[self->shellIndex++];
    case effEditGetRect:
        // Hands out the address of the global rectangle, not a copy, so a later size change shows
        // through a pointer the host kept.
        if (ptr)
            *static_cast<ERect**>(ptr) = editorRectMissing ? nullptr : &editorRect;
        return editorRectMissing ? 0 : 1;
    case effEditOpen:
        // Only the handle is logged; no child window is made in it.
        LOGF(("editor window %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ptr))));
        return 1;
    case effEditIdle:
        ++editIdles;
        return 0;
    default:
        return 0;
    }
}

// Marked as possibly unused because the variants with no entry point or a null one do not call it.
[[maybe_unused]] AEffect* CreateEffect(audioMasterCallback host)
{
    // The effect pointer is null because the effect does not exist yet; the host has to answer
    // this call without one.
    const VstIntPtr version = host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.f);
    LOGF(("entry version %ld", long(version)));
    auto* self = new CTestEffect;
    self->host = host;
    AEffect& effect = self->effect;
    effect.magic = kEffectMagic;
    effect.dispatcher = Dispatcher;
    effect.setParameter = SetParameter;
    effect.getParameter = GetParameter;
    effect.processReplacing = ProcessReplacing;
    effect.numPrograms = ProgramsCount;
    effect.numParams = ParamsCount;
    effect.numInputs = 2;
    effect.numOutputs = 2;
    effect.initialDelay = 7;
    effect.flags = effFlagsCanReplacing;
    // Must be set before the host gets the effect, because the callbacks reach their data through
    // it.
    effect.object = self;
    effect.uniqueID = PlainID;
    effect.version = 3;
#ifdef VST2_TEST_CHUNKS
    effect.flags |= effFlagsProgramChunks;
    self->name = "Test Chunks";
    effect.uniqueID = MakeFourCC('Q', 'x', 'T', '2');
#endif
#ifdef VST2_TEST_EDITOR
    effect.flags |= effFlagsHasEditor;
    // An empty name is still answered with 1 by effGetEffectName, so the host has to find a name
    // elsewhere.
    self->name = "";
    effect.uniqueID = MakeFourCC('Q', 'x', 'T', '3');
#endif
#ifdef VST2_TEST_SHELL
    // Asks which sub-plug-in the host is loading. 0 opens the shell for enumeration; -2 picks
    // "Shell Two". The cast brings the answer back to the 32-bit form of ShellIDs.
    const VstInt32 wanted = VstInt32(host(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.f));
    LOGF(("shell current id %d", wanted));
    effect.uniqueID = 0;
    self->name = "Test Shell";
    for (int i = 0; i < 3; ++i)
        if (wanted != 0 && wanted == ShellIDs[i])
        {
            effect.uniqueID = wanted;
            self->name = ShellNames[i];
        }
    // An unknown ID is refused with null. The object is deleted here because the host gets no
    // effect to close.
    if (wanted != 0 && effect.uniqueID == 0)
    {
        delete self;
        return nullptr;
    }
#endif
    // Set last, so a refused load does not replace the effect the test functions use.
    lastEffect = self;
    return &effect;
}

} // namespace

#if defined(VST2_TEST_NULL_ENTRY)
VST2_EXPORT AEffect* VSTPluginMain(audioMasterCallback host)
{
    Log("entry null");
    return nullptr;
}
#elif defined(VST2_TEST_EDITOR)
// The assembler label exports the function as "main", a name C++ does not allow for a function
// with this signature.
VST2_EXPORT AEffect* main_entry(audioMasterCallback host) __asm__("main");
VST2_EXPORT AEffect* main_entry(audioMasterCallback host) { return CreateEffect(host); }
#elif !defined(VST2_TEST_NO_ENTRY)
VST2_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) { return CreateEffect(host); }
#endif

// Test access: the log (cleared with VST2TestClearLog), quiet mode for benchmarks, the
// answer to effGetTailSize, the last time information the effect received, and calls that
// the effect makes to its host as if from its own editor or threads.
VST2_EXPORT const char* VST2TestLog()
{
    // Static, so the returned text outlives the call and clearing the log does not alter it; the
    // next VST2TestLog call overwrites it.
    static std::string copy;
    std::lock_guard<std::mutex> lock(logMutex);
    copy = logText;
    return copy.c_str();
}

VST2_EXPORT void VST2TestClearLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logText.clear();
}

VST2_EXPORT void VST2TestSetQuiet(int value) { quiet = value != 0; }
VST2_EXPORT void VST2TestSetTail(int value) { tailAnswer = value; }
VST2_EXPORT void VST2TestSetCallHostInProcess(int on) { callHostInProcess = on; }
VST2_EXPORT int VST2TestHostCallsInProcess() { return hostCallsInProcess.load(); }
// Takes effect only while the in-process host calls are on, since ProcessReplacing reads it in
// that branch. One number sets inputs and outputs alike.
VST2_EXPORT void VST2TestSetChannelsInProcess(int channels) { channelsInProcess = channels; }

VST2_EXPORT int VST2TestLastTime(VstTimeInfo* out)
{
    if (!hasLastTime || !out)
        return 0;
    *out = lastTime;
    return 1;
}

VST2_EXPORT VstIntPtr VST2TestCallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without an open effect the host is not called and -1 is returned.
    if (!lastEffect)
        return -1;
    return lastEffect->host(&lastEffect->effect, opcode, index, value, ptr, opt);
}

// The editor's rectangle from now on: width x height, or none for a negative width.
VST2_EXPORT void VST2TestSetEditorSize(int width, int height)
{
    editorRectMissing = width < 0;
    // ERect takes top, left, bottom, right, so height comes before width: 300 x 200 becomes {0, 0,
    // 200, 300}.
    editorRect = ERect{0, 0, std::int16_t(height), std::int16_t(width)};
}
VST2_EXPORT int VST2TestEditIdleCount() { return editIdles; }

// Moves parameter `index` as a user of the effect's editor would: begin, set, automate, end.
VST2_EXPORT void VST2TestEditParam(VstInt32 index, float value)
{
    if (!lastEffect)
        return;
    AEffect* effect = &lastEffect->effect;
    lastEffect->host(effect, audioMasterBeginEdit, index, 0, nullptr, 0.f);
    // Stored before the automate call, so a host that reads the parameter back in its callback
    // sees the new value. An index out of range changes nothing here, yet the three host calls are
    // still made with it.
    SetParameter(effect, index, value);
    lastEffect->host(effect, audioMasterAutomate, index, 0, nullptr, value);
    lastEffect->host(effect, audioMasterEndEdit, index, 0, nullptr, 0.f);
}

// Changes the effect's channel counts, telling the host (audioMasterIOChanged) when
// `announce` is set; returns the host's answer, or 0 unannounced.
VST2_EXPORT VstIntPtr VST2TestSetChannels(VstInt32 inputs, VstInt32 outputs, int announce)
{
    if (!lastEffect)
        return -1;
    AEffect* effect = &lastEffect->effect;
    // Unchanged counts are not written again: a host may read them from its audio thread.
    if (effect->numInputs != inputs)
        effect->numInputs = inputs;
    if (effect->numOutputs != outputs)
        effect->numOutputs = outputs;
    // The counts are written first, so a host that reads them while handling the announcement sees
    // the new ones.
    return announce ? lastEffect->host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.f) : 0;
}

// Sends a note-on with the given delta to the host, outside or inside a block.
VST2_EXPORT VstIntPtr VST2TestSendNote(int note, int delta)
{
    if (!lastEffect)
        return -1;
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = delta;
    // 0x90 is a note-on for the first MIDI channel; the velocity is fixed at 100.
    event.midiData[0] = char(0x90);
    event.midiData[1] = char(note);
    event.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    // Event and list are on the stack, so the host has to copy what it keeps before returning.
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    return lastEffect->host(&lastEffect->effect, audioMasterProcessEvents, 0, 0, &events, 0.f);
}
