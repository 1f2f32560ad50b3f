// A VST 3 plug-in module for the host tests. It logs the calls it receives into a text that
// the tests read through the exported VST3Test... functions. Variants (compile time):
//   (none)              a stereo effect with a separate controller class
//   VST3_TEST_SINGLE    one class that is component and controller at once
//   VST3_TEST_THREE     three audio-module classes ("Alpha", "Beta", "Gamma") and a controller
//   VST3_TEST_BROKEN    "InitDll" returns false and there is no "GetPluginFactory"
// Parameters (controller order): 100 Gain (automatable, plain 0..2), 101 Mode (automatable,
// 3 steps), 102 Hidden (plain), 200 Bypass (automatable bypass), 300 Program (program change,
// 7 steps, unit 1), 104 Meta (plain). MIDI mapping: CC 7 -> 100, pitch bend -> 102, channel
// pressure -> 104. Output = input * Gain unless bypassed; events are echoed when asked.

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "Platform/VST3/VST3Interface.h"
#include "TestEditorWindow.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

// The C linkage keeps these names unmangled, so a host or a test can find them by plain symbol
// lookup. The visibility attribute exports them even when the module is built with hidden symbols.
#define VST3_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Guards logText and also lastContext and hasContext. The mutex is not recursive, so nothing may
// call Log or LogF while holding it.
std::mutex logMutex;
std::string logText;
// While set, Log and LogF return before they format or lock. The switches here are atomic because
// tests set them from outside while the host may be calling in on other threads.
std::atomic<bool> quiet{false};
// Read by setBusArrangements: 0 takes just 0x3 in and out, 1 also takes a main input of 0x80000
// with an output of 0x80000 or 0x3, and 2 takes whatever is proposed.
std::atomic<int> acceptMode{0};
std::atomic<int> latency{0};
std::atomic<uint32> tail{0};
std::atomic<bool> sideChain{false};
std::atomic<int> eventInputs{1};
std::atomic<bool> echoEvents{false};
std::atomic<bool> noBypassParam{false};
std::atomic<bool> controllerUnconnected{false};
std::atomic<bool> noControllerId{false};
std::atomic<bool> failGetState{false};
std::atomic<bool> failSetState{false};
// A one-shot request: -1 means nothing is pending. process sends the value once and puts -1 back.
std::atomic<int> outputParamId{-1};
std::atomic<double> outputParamValue{0.0};
std::atomic<int> outputParamOffset{0};
// Holds meaningful data only while hasContext is true; both are read and written under logMutex.
ProcessContext lastContext{};
bool hasContext = false;
// Counts initialize calls of components and controllers together, and keeps counting while the log
// is quiet.
std::atomic<int> initializeCount{0};
// While set, every block calls the component handler from the audio thread (edit of the
// gain parameter, restart for a latency change), as some plug-ins do.
std::atomic<int> editInProcess{0};
// Counts the blocks that really made the handler calls, so a block that finds no live controller
// adds nothing. VST3TestClearLog leaves it as it is.
std::atomic<int> editsInProcess{0};
std::atomic<int> terminateCount{0};

// Appends one line under the lock, so that lines from the audio thread and other threads do not
// mix. The closing newline lets tests compare whole lines.
void Log(const std::string& line)
{
    if (quiet)
        return;
    std::lock_guard<std::mutex> lock(logMutex);
    logText += line;
    logText += '\n';
}

// The attribute makes the compiler check the arguments against the format string, which is
// parameter 1, with the values starting at 2. It needs a separate declaration because GCC does not
// take it in this position on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    // vsnprintf ends the text within the buffer, so a longer result is cut to 511 characters.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Formats only when logging, so that a quiet plug-in allocates nothing.
void LogF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Repeats the formatting of Format because a variadic function cannot hand its own arguments on to
// another one. Lines longer than 511 characters are cut before they reach Log.
void LogF(const char* format, ...)
{
    if (quiet)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Log(buffer);
}

// Widens each char to a UTF-16 unit without conversion, so it suits ASCII text. The room counts
// the closing zero: the default of 128 stores at most 127 characters, which fits a String128.
void CopyText(TChar* out, const char* text, int room = 128)
{
    int i = 0;
    for (; text[i] && i < room - 1; ++i)
        out[i] = TChar(text[i]);
    out[i] = 0;
}

// Keeps the low byte of each UTF-16 unit, so just ASCII survives unchanged. A null pointer gives
// an empty string.
std::string Narrow(const TChar* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(char(*text));
    return out;
}

// One row of the parameter table. A row's position is the index that the value arrays and the
// saved state use, while the host addresses parameters by id.
struct ParamDef
{
    ParamID id;
    const char* title;
    const char* units;
    // Zero means continuous; otherwise it is the number of steps between states, so 3 gives the
    // four Mode states A to D.
    int32 stepCount;
    // The plain range starts at 0, so plain = normalized * plainMax. A normalized Gain of 0.25 is
    // 0.5 in plain terms.
    double plainMax;
    int32 flags;
    UnitID unit;
    // Normalized, not plain: the 0.5 given for Gain is a plain 1.0, which leaves the signal
    // unchanged.
    double defaultValue;
};

// The row order is both the index order shown to the host and the order of the doubles in the
// component state, so moving a row changes both. It is not sorted by id: 104 comes last. process
// looks up 100 and 200 without checking for -1, so those two rows must stay.
constexpr ParamDef Params[] = {
    {100, "Gain", "x", 0, 2.0, ParameterInfo::kCanAutomate, 0, 0.5},
    {101, "Mode", "", 3, 3.0, ParameterInfo::kCanAutomate, 0, 0.0},
    {102, "Hidden", "", 0, 1.0, 0, 0, 0.0},
    {200, "Bypass", "", 1, 1.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, 0, 0.0},
    {300, "Program", "", 7, 7.0, ParameterInfo::kIsProgramChange, 1, 0.0},
    {104, "Meta", "", 0, 1.0, 0, 0, 0.0},
};
constexpr int ParamsCount = int(sizeof Params / sizeof Params[0]);

// Turns a parameter id into its table index, or -1 for an unknown id. Callers must test for -1
// before they index an array with an id that came from the host.
int IndexOf(ParamID id)
{
    for (int i = 0; i < ParamsCount; ++i)
        if (Params[i].id == id)
            return i;
    return -1;
}

// These ids are constexpr objects so that the factory's class tables can point at them.
// ControllerClass has a second use: components hand it out in getControllerClassId, so it must
// match the controller's entry in the factory.
constexpr TUIDValue EffectClass = MakeTUID("{A1B2C3D4-0001-4000-8000-000000000001}");
constexpr TUIDValue ControllerClass = MakeTUID("{A1B2C3D4-0002-4000-8000-000000000002}");
constexpr TUIDValue SingleClass = MakeTUID("{A1B2C3D4-0003-4000-8000-000000000003}");
constexpr TUIDValue AlphaClass = MakeTUID("{A1B2C3D4-0011-4000-8000-000000000011}");
constexpr TUIDValue BetaClass = MakeTUID("{A1B2C3D4-0012-4000-8000-000000000012}");
constexpr TUIDValue GammaClass = MakeTUID("{A1B2C3D4-0013-4000-8000-000000000013}");

// Leads the component state: 4 bytes of magic and then one double per parameter, 4 + 6 * 8 = 52
// bytes. The component's setState and the controller's setComponentState both check it.
constexpr uint32 StateMagic = 0x33545356;      // "VST3"
// Differs from StateMagic so that a controller given the component's state in setState refuses it
// instead of reading a wrong number.
constexpr uint32 ControllerMagic = 0x43545356; // "VSTC"

bool Same(const TUID a, const TUIDValue& b) { return std::memcmp(a, b.bytes, 16) == 0; }

// A speaker arrangement has one bit per speaker, so the channel count is the number of set bits.
// Each round clears the lowest one: 0x3 becomes 0x2, then 0, which counts 2. An empty arrangement
// gives 0.
int Channels(SpeakerArrangement arrangement)
{
    int count = 0;
    for (; arrangement; arrangement &= arrangement - 1)
        ++count;
    return count;
}

// The editor view the controller makes when asked to (VST3TestSetView): mode 1 embeds in X11
// windows, 2 embeds in nothing, 3 refuses the window it is attached to, 4 embeds and maps a
// window of its own (in a green) inside the one it is attached to. Attached, it serves a
// timer and a pipe through the frame's run loop and can ask the frame for a new size.
std::atomic<int> viewMode{0};
// This counter and viewReadable belong to the module, not to one view, so they go on counting
// across views.
std::atomic<int> viewTimerTicks{0};
std::atomic<int> viewReadable{0};
// Read end first, write end second; -1 means there is no pipe. The first view attached with a run
// loop creates it and later views reuse it. VST3TestPokeView writes into it and onFDIsSet reads
// from it.
int viewPipe[2] = {-1, -1};
class CTestView;
// The newest view, held without a reference. The view clears the pointer itself when its last
// reference goes.
std::atomic<CTestView*> lastView{nullptr};

// Reference counted, and owned by whoever called createView. The host should call setFrame before
// attached, because attached gets the run loop from the frame; removed gives back what attached
// took.
class CTestView final : public IPlugView, public Linux::ITimerHandler, public Linux::IEventHandler
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // Each of the three bases brings its own FUnknown, so the identity request is answered
        // with one fixed base. The host can then compare FUnknown pointers to see whether two
        // interfaces belong to the same object.
        if (SameTUID(iid, FUnknown::iid.bytes) || SameTUID(iid, IPlugView::iid.bytes))
            *obj = static_cast<IPlugView*>(this);
        else if (SameTUID(iid, Linux::ITimerHandler::iid.bytes))
            *obj = static_cast<Linux::ITimerHandler*>(this);
        else if (SameTUID(iid, Linux::IEventHandler::iid.bytes))
            *obj = static_cast<Linux::IEventHandler*>(this);
        else
            return kNoInterface;
        // Reached for a supported interface only; the caller owns this reference and must release
        // it.
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++refs; }
    uint32 release() override
    {
        // The count is copied into a local because the object, refs included, is gone after delete
        // when the result is returned.
        const uint32 left = --refs;
        if (left == 0)
        {
            Log("view.deleted");
            CTestView* self = this;
            // Clears lastView only if it still points at this view, so an older view dying late
            // does not erase a newer one. The exchange overwrites its first argument on a
            // mismatch, hence the local copy of this.
            lastView.compare_exchange_strong(self, nullptr);
            delete this;
        }
        return left;
    }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        // A null type counts as unsupported. Mode 2 refuses even the X11 type, so a host finds no
        // way to embed the view.
        const bool x11 = type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0;
        return x11 && viewMode != 2 ? kResultOk : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override
    {
        LogF("view.attached %lx %s", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)), type);
        if (viewMode == 3)
            return kResultFalse;
        // Opens the window at the current view size, 400 by 300 unless onSize changed it. This
        // comes before the registrations so that a failure returns with nothing registered in the
        // run loop.
        if (viewMode == 4 &&
            !VelmoTestModules::OpenEditorWindow(reinterpret_cast<uintptr_t>(parent), int(rect.right - rect.left),
                                                int(rect.bottom - rect.top), 0x2E8B57))
            return kResultFalse;
        // The query hands over a counted reference, which removed releases. Without a frame, or
        // with one that offers no run loop, the view still attaches but gets no timer and no pipe
        // events.
        if (frame && frame->queryInterface(Linux::IRunLoop::iid.bytes, reinterpret_cast<void**>(&runLoop)) == kResultOk)
        {
            // The interval is in milliseconds. The cast picks the handler base of this object, and
            // removed must pass the same pointer to unregister it.
            runLoop->registerTimer(static_cast<Linux::ITimerHandler*>(this), 10);
            // The pipe is made once and reused. If creation fails, both ends go back to -1, which
            // VST3TestPokeView takes as no pipe.
            if (viewPipe[0] < 0 && pipe(viewPipe) != 0)
                viewPipe[0] = viewPipe[1] = -1;
            runLoop->registerEventHandler(static_cast<Linux::IEventHandler*>(this), viewPipe[0]);
        }
        return kResultOk;
    }
    tresult removed() override
    {
        Log("view.removed");
        // Called in every mode, not just in mode 4.
        VelmoTestModules::CloseEditorWindow();
        // Unregisters before it releases the loop, because afterwards the pointer may no longer be
        // used. Setting it to null makes a second removed skip this part.
        if (runLoop)
        {
            runLoop->unregisterTimer(static_cast<Linux::ITimerHandler*>(this));
            runLoop->unregisterEventHandler(static_cast<Linux::IEventHandler*>(this));
            runLoop->release();
            runLoop = nullptr;
        }
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16_t, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16_t, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        *size = rect;
        return kResultOk;
    }
    // Takes over the size the host has set, and getSize reports it from then on. A null rectangle
    // changes nothing.
    tresult onSize(ViewRect* newSize) override
    {
        if (newSize)
        {
            rect = *newSize;
            LogF("view.onSize %d %d", int(rect.right - rect.left), int(rect.bottom - rect.top));
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* value) override
    {
        LogF("view.setFrame %s", value ? "frame" : "null");
        // Borrowed without a reference, so the host must keep the frame alive until it sets
        // another one or null.
        frame = value;
        return kResultOk;
    }
    tresult canResize() override { return kResultTrue; }
    // Leaves the proposed rectangle as it is, so the host sees any size as acceptable.
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

    void onTimer() override { ++viewTimerTicks; }
    void onFDIsSet(Linux::FileDescriptor fd) override
    {
        // Takes one byte per call, so viewReadable equals the number of bytes received. A byte
        // left unread would keep the descriptor readable and the run loop would call again for it.
        char byte = 0;
        if (read(fd, &byte, 1) == 1)
            ++viewReadable;
    }

    // The plug-in asks its frame for a new size.
    tresult RequestSize(int width, int height)
    {
        // Keeps the top left corner and moves the other two edges: from {0, 0, 400, 300}, a
        // request for 500 by 350 becomes {0, 0, 500, 350}. rect itself stays the same here; it
        // changes when the host answers with onSize.
        ViewRect wanted{rect.left, rect.top, rect.left + width, rect.top + height};
        return frame ? frame->resizeView(this, &wanted) : kResultFalse;
    }

private:
    // Starts at one for the creator, so createView can return the new view without another addRef.
    std::atomic<uint32> refs{1};
    ViewRect rect{0, 0, 400, 300};
    IPlugFrame* frame = nullptr;
    // Holds a reference from a successful query in attached until removed; null outside that time.
    Linux::IRunLoop* runLoop = nullptr;
};

class CTestPlugin;
// The newest object created with the controller role, the single component included. It is not
// counted: release clears it when that object dies. The test functions and process reach the
// controller through it.
std::atomic<CTestPlugin*> lastController{nullptr};

// One object plays the component, the controller or both (the single-component variant).
class CTestPlugin final : public IComponent,
                    public IAudioProcessor,
                    public IEditController,
                    public IEditController2,
                    public IConnectionPoint,
                    public IMidiMapping,
                    public IUnitInfo
{
public:
    // The values are bits: Both is 1 | 2, so a test such as role & Component holds for it as well.
    // queryInterface uses these tests to offer each object just the interfaces of its role.
    enum Role
    {
        Component = 1,
        Controller = 2,
        Both = 3
    };

    // Fills both value arrays from the table and starts with 0x3 on each bus, so the object has a
    // usable stereo layout before the host negotiates one.
    explicit CTestPlugin(int role, const char* name) : role(role), name(name)
    {
        for (int i = 0; i < ParamsCount; ++i)
        {
            values[i] = Params[i].defaultValue;
            controllerValues[i] = Params[i].defaultValue;
        }
        inputArrangements[0] = inputArrangements[1] = 0x3;
        outputArrangement = 0x3;
    }

    // The single object logs as "component" here, but its controller methods write "controller."
    // directly, so one object can produce both prefixes.
    const char* Prefix() const { return role == Controller ? "controller" : "component"; }

    // FUnknown
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = nullptr;
        // Every interface base has its own FUnknown, and a direct cast would be ambiguous. The
        // role picks the path, so one object always answers with the same identity pointer.
        if (SameTUID(iid, FUnknown::iid.bytes) || SameTUID(iid, IPluginBase::iid.bytes))
            *obj = role & Component ? static_cast<FUnknown*>(static_cast<IComponent*>(this))
                                    : static_cast<FUnknown*>(static_cast<IEditController*>(this));
        else if ((role & Component) && SameTUID(iid, IComponent::iid.bytes))
            *obj = static_cast<IComponent*>(this);
        else if ((role & Component) && SameTUID(iid, IAudioProcessor::iid.bytes))
            *obj = static_cast<IAudioProcessor*>(this);
        else if ((role & Controller) && SameTUID(iid, IEditController::iid.bytes))
            *obj = static_cast<IEditController*>(this);
        else if ((role & Controller) && SameTUID(iid, IEditController2::iid.bytes))
            *obj = static_cast<IEditController2*>(this);
        else if ((role & Controller) && SameTUID(iid, IMidiMapping::iid.bytes))
            *obj = static_cast<IMidiMapping*>(this);
        else if ((role & Controller) && SameTUID(iid, IUnitInfo::iid.bytes))
            *obj = static_cast<IUnitInfo*>(this);
        else if (SameTUID(iid, IConnectionPoint::iid.bytes) && !(role == Controller && controllerUnconnected))
            *obj = static_cast<IConnectionPoint*>(this);
        // Also reached when the interface exists in the class but not in this role, for example
        // IAudioProcessor asked of a pure controller.
        if (!*obj)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++refs; }
    uint32 release() override
    {
        // As in the view, the count goes into a local because no member may be read after delete.
        const uint32 left = --refs;
        if (left == 0)
        {
            LogF("%s.destroyed", Prefix());
            CTestPlugin* self = this;
            // Only clears the pointer if it is still this object; a controller created later stays
            // registered.
            lastController.compare_exchange_strong(self, nullptr);
            delete this;
        }
        return left;
    }

    // IPluginBase
    tresult initialize(FUnknown* context) override
    {
        ++initializeCount;
        host = nullptr;
        // A successful query gives a counted reference, kept in host until terminate. connect also
        // needs it to create its message, so a controller that was not initialized sends no
        // greeting.
        if (context)
            context->queryInterface(IHostApplication::iid.bytes, reinterpret_cast<void**>(&host));
        // Starts as all zeros, so the log line shows an empty name when there is no host
        // application.
        String128 hostName{};
        if (host)
            host->getName(hostName);
        LogF("%s.initialize host=%s", Prefix(), Narrow(hostName).c_str());
        return kResultOk;
    }
    tresult terminate() override
    {
        ++terminateCount;
        LogF("%s.terminate", Prefix());
        if (host)
            host->release();
        // Set to null after the release, so a repeated terminate does not release the host twice.
        host = nullptr;
        return kResultOk;
    }

    // IComponent
    tresult getControllerClassId(TUID classId) override
    {
        // Refusing tells the host that there is no separate controller class. The single component
        // does so because it is its own controller; the test switch makes a separate component
        // answer the same way.
        if (role == Both || noControllerId)
            return kResultFalse;
        std::memcpy(classId, ControllerClass.bytes, 16);
        return kResultOk;
    }
    tresult setIoMode(int32) override { return kResultOk; }
    int32 getBusCount(MediaType type, BusDirection dir) override
    {
        // Audio has one output and one input, or two inputs with the side chain. A type other than
        // kAudio is treated as events, with the configured number of inputs and one output.
        if (type == kAudio)
            return dir == kInput ? (sideChain ? 2 : 1) : 1;
        return dir == kInput ? eventInputs.load() : 1;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        // getBusCount gives at most 2 audio inputs, so this test also keeps the index inside
        // inputArrangements.
        if (index < 0 || index >= getBusCount(type, dir))
            return kInvalidArgument;
        std::memset(&bus, 0, sizeof bus);
        bus.mediaType = type;
        bus.direction = dir;
        if (type == kAudio)
        {
            const SpeakerArrangement arrangement = dir == kInput ? inputArrangements[index] : outputArrangement;
            bus.channelCount = Channels(arrangement);
            // The first bus is the main one and active by default. The side chain is auxiliary and
            // starts inactive, so the host has to activate it.
            bus.busType = index == 0 ? BusType(kMain) : BusType(kAux);
            bus.flags = index == 0 ? uint32(BusInfo::kDefaultActive) : 0u;
            CopyText(bus.name, index == 0 ? (dir == kInput ? "Main In" : "Main Out") : "Side");
        }
        else
        {
            bus.channelCount = 16;
            bus.flags = BusInfo::kDefaultActive;
            CopyText(bus.name, "MIDI");
        }
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        LogF("activateBus %d %d %d %d", type, dir, index, state);
        return kResultOk;
    }
    tresult setActive(TBool state) override
    {
        LogF("setActive %d", state);
        return kResultOk;
    }
    // Component and controller share the name: the role picks the state.
    tresult setState(IBStream* state) override
    {
        // The single component takes the component path, so ControllerSetState and
        // ControllerGetState run only for a pure controller.
        return role == Controller ? ControllerSetState(state) : ComponentSetState(state);
    }
    tresult getState(IBStream* state) override
    {
        return role == Controller ? ControllerGetState(state) : ComponentGetState(state);
    }
    tresult ComponentSetState(IBStream* state)
    {
        Log("component.setState");
        if (failSetState)
            return kResultFalse;
        // Starts at zero, so a stream that delivers nothing fails the comparison with StateMagic.
        uint32 magic = 0;
        double read[ParamsCount];
        int32 count = 0;
        if (!state || state->read(&magic, 4, &count) != kResultOk || magic != StateMagic ||
            state->read(read, int32(sizeof read), &count) != kResultOk || count != int32(sizeof read))
            return kResultFalse;
        // Runs only after the whole block has been read, so a short or foreign stream leaves the
        // current values untouched.
        for (int i = 0; i < ParamsCount; ++i)
            values[i] = read[i];
        return kResultOk;
    }
    tresult ComponentGetState(IBStream* state)
    {
        if (failGetState)
            return kResultFalse;
        // The atomics are copied into a plain array so that the values can be written as one
        // block, in the layout ComponentSetState reads.
        double written[ParamsCount];
        for (int i = 0; i < ParamsCount; ++i)
            written[i] = values[i];
        int32 count = 0;
        state->write(&StateMagic, 4, &count);
        return state->write(written, int32(sizeof written), &count);
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        // At least one input is needed because inputs[0] is read below, and the upper limit keeps
        // the loop inside the two stored entries. Fewer inputs than the bus count are allowed.
        if (numIns < 1 || numOuts != 1 || numIns > getBusCount(kAudio, kInput))
            return kInvalidArgument;
        // Only the main input and the output decide; a side chain arrangement is stored without
        // being judged.
        const SpeakerArrangement in = inputs[0];
        const SpeakerArrangement out = outputs[0];
        bool accepted = in == 0x3 && out == 0x3;
        if (acceptMode == 1)
            accepted = accepted || (in == 0x80000 && (out == 0x80000 || out == 0x3));
        if (acceptMode == 2)
            accepted = true;
        // Returns before anything is stored, so getBusArrangement goes on reporting the last
        // accepted layout.
        if (!accepted)
            return kResultFalse;
        // An empty side chain is replaced by 0x3, while an empty main input stays empty: {0x3, 0}
        // is stored as {0x3, 0x3}. Entries at or beyond numIns keep what they had.
        for (int32 i = 0; i < numIns; ++i)
            inputArrangements[i] = inputs[i] ? inputs[i] : (i == 0 ? 0 : 0x3);
        outputArrangement = out;
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        if (index < 0 || index >= getBusCount(kAudio, dir))
            return kInvalidArgument;
        arr = dir == kInput ? inputArrangements[index] : outputArrangement;
        return kResultOk;
    }
    // process works on channelBuffers32 alone, so 64-bit samples are refused here.
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override { return uint32(latency.load()); }
    tresult setupProcessing(ProcessSetup& setup) override
    {
        LogF("setupProcessing mode=%d max=%d rate=%.0f", setup.processMode, setup.maxSamplesPerBlock,
                   setup.sampleRate);
        return kResultOk;
    }
    tresult setProcessing(TBool state) override
    {
        LogF("setProcessing %d", state);
        return kResultOk;
    }
    tresult process(ProcessData& data) override
    {
        // Handles one block in a fixed order: handler calls, context, parameter changes, events,
        // pending output parameter and then audio. The parameters come before the audio so that
        // they apply to the block they arrive with.
        LogF("process n=%d ins=%d outs=%d", data.numSamples, data.numInputs, data.numOutputs);
        if (editInProcess.load())
            if (CTestPlugin* controller = lastController.load())
            {
                // Edit changes the controller's values, not those used for the audio below. The
                // gain becomes audible once the host sends it back as an input parameter change.
                controller->Edit(100, 0.25);
                controller->Restart(1 << 3); // the latency changed
                ++editsInProcess;
            }
        // Copies the context, because the host's structure may not be used after the call. The
        // lock pairs with VST3TestLastContext; the LogF above has already released it.
        if (data.processContext)
        {
            std::lock_guard<std::mutex> lock(logMutex);
            lastContext = *data.processContext;
            hasContext = true;
        }
        if (IParameterChanges* changes = data.inputParameterChanges)
            for (int32 q = 0; q < changes->getParameterCount(); ++q)
            {
                IParamValueQueue* queue = changes->getParameterData(q);
                // A change for an unknown id is still logged but not stored, and a missing queue
                // is skipped.
                const int index = queue ? IndexOf(queue->getParameterId()) : -1;
                for (int32 p = 0; queue && p < queue->getPointCount(); ++p)
                {
                    int32 offset = 0;
                    ParamValue value = 0;
                    queue->getPoint(p, offset, value);
                    LogF("pc %u @%d %.4f", queue->getParameterId(), offset, value);
                    // Every point overwrites the one before, so the last one holds for the whole
                    // block and the offset matters for the log alone. With Gain points 0.2 @0 and
                    // 0.5 @64, the full block runs at gain 1.0.
                    if (index >= 0)
                        values[index] = value;
                }
            }
        if (IEventList* events = data.inputEvents)
            for (int32 i = 0; i < events->getEventCount(); ++i)
            {
                Event e{};
                events->getEvent(i, e);
                if (e.type == Event::kNoteOnEvent)
                    LogF("ev noteon @%d ch=%d pitch=%d vel=%.3f", e.sampleOffset, e.noteOn.channel,
                               e.noteOn.pitch, e.noteOn.velocity);
                else if (e.type == Event::kNoteOffEvent)
                    LogF("ev noteoff @%d ch=%d pitch=%d vel=%.3f", e.sampleOffset, e.noteOff.channel,
                               e.noteOff.pitch, e.noteOff.velocity);
                else if (e.type == Event::kDataEvent)
                {
                    // Writes the bytes as upper-case hex without spaces, so F0 7E becomes "F07E".
                    std::string bytes;
                    for (uint32 b = 0; b < e.data.size; ++b)
                        bytes += Format("%02X", e.data.bytes[b]);
                    LogF("ev data @%d %s", e.sampleOffset, bytes.c_str());
                }
                else
                    LogF("ev type=%d @%d", e.type, e.sampleOffset);
                // Echoes every event type unchanged, with its original sample offset.
                if (echoEvents && data.outputEvents)
                    data.outputEvents->addEvent(e);
            }
        const int outId = outputParamId.load();
        // Without an output list or without samples the request stays pending for a later block.
        if (outId >= 0 && data.outputParameterChanges && data.numSamples > 0)
        {
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(ParamID(outId), index))
            {
                int32 point = 0;
                queue->addPoint(outputParamOffset, outputParamValue, point);
            }
            // Clears the request so that the value goes out once, even if the host gave no queue
            // for it.
            outputParamId = -1;
        }
        // The normalized value counts as on above 0.5. With noBypassParam set, parameter 200 is no
        // longer declared as a bypass, so its value must not affect the sound either.
        const bool bypassed = !noBypassParam && values[IndexOf(200)] > 0.5;
        // Turns normalized Gain into a factor: 0.5 gives 1.0 and 1.0 gives 2.0. Bypass passes the
        // input through at exactly 1.
        const float gain = bypassed ? 1.f : float(values[IndexOf(100)] * 2.0);
        if (data.numOutputs > 0 && data.numInputs > 0 && data.outputs[0].channelBuffers32)
        {
            const AudioBusBuffers& in = data.inputs[0];
            const AudioBusBuffers& out = data.outputs[0];
            for (int32 c = 0; c < out.numChannels; ++c)
            {
                float* o = out.channelBuffers32[c];
                // An output channel without an input of its own takes input channel 0, so one
                // channel in and two out puts the same signal on both. With no input channels or
                // buffers the pointer is null and the output is filled with silence.
                const float* i =
                    in.numChannels > 0 && in.channelBuffers32 ? in.channelBuffers32[c < in.numChannels ? c : 0] : nullptr;
                for (int32 s = 0; s < data.numSamples; ++s)
                    o[s] = i ? i[s] * gain : 0.f;
            }
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return tail.load(); }

    // IEditController
    tresult setComponentState(IBStream* state) override
    {
        // Expects what ComponentGetState writes, since the host passes the component's state on to
        // the controller. The same checks run before anything is stored, so a bad stream keeps the
        // old values.
        uint32 magic = 0;
        double read[ParamsCount];
        int32 count = 0;
        if (!state || state->read(&magic, 4, &count) != kResultOk || magic != StateMagic ||
            state->read(read, int32(sizeof read), &count) != kResultOk || count != int32(sizeof read))
        {
            Log("controller.setComponentState failed");
            return kResultFalse;
        }
        // Changes the controller's copy alone, so even in the single component the values used for
        // audio stay as they were.
        for (int i = 0; i < ParamsCount; ++i)
            controllerValues[i] = read[i];
        // Entry 0 is Gain because Gain is the first row of Params.
        LogF("controller.setComponentState gain=%.3f", read[0]);
        return kResultOk;
    }
    int32 getParameterCount() override { return ParamsCount; }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= ParamsCount)
            return kInvalidArgument;
        const ParamDef& def = Params[index];
        std::memset(&info, 0, sizeof info);
        info.id = def.id;
        CopyText(info.title, def.title);
        CopyText(info.shortTitle, def.title);
        CopyText(info.units, def.units);
        info.stepCount = def.stepCount;
        info.defaultNormalizedValue = def.defaultValue;
        info.unitId = def.unit;
        info.flags = def.flags;
        // Removes the bypass mark alone: parameter 200 stays in the list and can still be
        // automated.
        if (noBypassParam)
            info.flags &= ~ParameterInfo::kIsBypass;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override
    {
        if (id == 100)
        {
            // Shows the plain value with three decimals: 0.25 becomes "0.500".
            CopyText(string, Format("%.3f", value * 2.0).c_str());
            return kResultOk;
        }
        if (id == 101)
        {
            const char names[][2] = {"A", "B", "C", "D"};
            // Rounds to the nearest of four states: 0.34 * 3 = 1.02 gives 1, which is "B". The
            // mask keeps the index within 0 to 3 for values outside the normalized range.
            CopyText(string, names[int(std::lround(value * 3.0)) & 3]);
            return kResultOk;
        }
        return kResultFalse;
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& value) override
    {
        const std::string text = Narrow(string);
        if (id == 100)
        {
            char* end = nullptr;
            const double plain = std::strtod(text.c_str(), &end);
            // strtod leaves end at the start when there is no number, and such text is refused.
            // Text after a number is ignored.
            if (end == text.c_str())
                return kResultFalse;
            // Halves the plain value and clamps it to 0..1: "1.5" gives 0.75, and "3" gives 1.5,
            // clamped to 1.0.
            value = std::fmin(1.0, std::fmax(0.0, plain / 2.0));
            return kResultOk;
        }
        if (id == 101 && text.size() == 1 && text[0] >= 'A' && text[0] <= 'D')
        {
            // The inverse of the letters above: 'A' is 0, 'B' is 1/3 and 'D' is 1. Lower-case
            // letters do not match.
            value = (text[0] - 'A') / 3.0;
            return kResultOk;
        }
        return kResultFalse;
    }
    ParamValue normalizedParamToPlain(ParamID id, ParamValue value) override
    {
        const int index = IndexOf(id);
        // An unknown id returns the value unchanged. Mode, with a plainMax of 3, turns 1/3 into 1.
        return index < 0 ? value : value * Params[index].plainMax;
    }
    ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override
    {
        const int index = IndexOf(id);
        // Every plainMax in the table is above zero, so the division is defined; a new row must
        // keep to that.
        return index < 0 ? plain : plain / Params[index].plainMax;
    }
    ParamValue getParamNormalized(ParamID id) override
    {
        const int index = IndexOf(id);
        return index < 0 ? 0.0 : controllerValues[index].load();
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        const int index = IndexOf(id);
        if (index < 0)
            return kInvalidArgument;
        // This is the host's own change, so it is stored without calling the handler; reporting it
        // back would tell the host what it has just sent.
        controllerValues[index] = value;
        LogF("controller.set %u %.4f", id, value);
        // Remembers which thread made the call, so a test can check where the host updates the
        // controller.
        setThread = std::hash<std::thread::id>()(std::this_thread::get_id());
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* value) override
    {
        LogF("controller.setComponentHandler %s", value ? "set" : "null");
        // Takes the new reference before dropping the old one. If the host sets the same handler
        // again, releasing first could destroy it. Null just drops the current one.
        if (value)
            value->addRef();
        if (handler)
            handler->release();
        handler = value;
        return kResultOk;
    }
    IPlugView* createView(FIDString viewName) override
    {
        LogF("controller.createView %s", viewName ? viewName : "");
        // Mode 0 means a plug-in without an editor. The name must be exactly "editor".
        if (viewMode == 0 || !viewName || std::strcmp(viewName, "editor") != 0)
            return nullptr;
        auto* view = new CTestView;
        // Stored without a reference; the single one the view starts with goes to the caller.
        lastView = view;
        return view;
    }

    // IEditController2
    tresult setKnobMode(int32 mode) override
    {
        LogF("controller.setKnobMode %d", mode);
        return kResultOk;
    }
    tresult openHelp(TBool) override { return kResultFalse; }
    tresult openAboutBox(TBool) override { return kResultFalse; }

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override
    {
        // "self" shows that the host connected an object to itself, which can happen with the
        // single component.
        LogF("%s.connect %s", Prefix(), other == static_cast<IConnectionPoint*>(this) ? "self" : "peer");
        // Kept without a reference and cleared in disconnect.
        peer = other;
        // The controller greets its component through a message made by the host.
        if (role == Controller && host && other)
        {
            IMessage* message = nullptr;
            TUID cid, iid;
            std::memcpy(cid, IMessage::iid.bytes, 16);
            std::memcpy(iid, IMessage::iid.bytes, 16);
            // Class id and interface id are the same because the host names its message class by
            // its interface.
            if (host->createInstance(cid, iid, reinterpret_cast<void**>(&message)) == kResultOk && message)
            {
                message->setMessageID("hello");
                message->getAttributes()->setInt("value", 42);
                other->notify(message);
                // Gives back the reference from createInstance once notify has returned, so a
                // receiver that wants the message longer must take its own.
                message->release();
            }
        }
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override
    {
        LogF("%s.disconnect", Prefix());
        peer = nullptr;
        return kResultOk;
    }
    tresult notify(IMessage* message) override
    {
        // Stays 0 when there is no message or no attributes. The controller's greeting is logged
        // by a separate component as "component.notify hello 42".
        int64 value = 0;
        if (message && message->getAttributes())
            message->getAttributes()->getInt("value", value);
        LogF("%s.notify %s %lld", Prefix(), message ? message->getMessageID() : "", (long long)value);
        return kResultOk;
    }

    // IMidiMapping
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber number, ParamID& id) override
    {
        LogF("mapping bus=%d ch=%d cc=%d", bus, channel, number);
        // Only the first event bus has assignments. The channel is logged but not used, so all
        // channels map alike.
        if (bus != 0)
            return kResultFalse;
        if (number == 7)
            id = 100;
        else if (number == kPitchBend)
            id = 102;
        else if (number == kAfterTouch)
            id = 104;
        else
            return kResultFalse;
        return kResultOk;
    }

    // IUnitInfo
    int32 getUnitCount() override { return 2; }
    tresult getUnitInfo(int32 index, UnitInfo& info) override
    {
        if (index < 0 || index > 1)
            return kInvalidArgument;
        // The unit id equals the index: 0 is the root and 1 is its child "Channel", which owns
        // program list 1. The Program parameter names the same unit 1 in Params.
        info.id = index;
        info.parentUnitId = index == 0 ? kNoParentUnitId : kRootUnitId;
        CopyText(info.name, index == 0 ? "Root" : "Channel");
        info.programListId = index == 1 ? 1 : kNoProgramListId;
        return kResultOk;
    }
    int32 getProgramListCount() override { return 1; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override
    {
        if (index != 0)
            return kInvalidArgument;
        info.id = 1;
        CopyText(info.name, "Programs");
        // Must agree with the names in getProgramName, which accepts the indices 0 to 2.
        info.programCount = 3;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, int32 index, String128 text) override
    {
        static const char* const names[] = {"Init", "Warm", "Bright"};
        if (list != 1 || index < 0 || index > 2)
            return kInvalidArgument;
        CopyText(text, names[index]);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, const char8*, String128) override { return kResultFalse; }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return 0; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 bus, int32 channel, UnitID& unit) override
    {
        // Only channel 0 of the first event input leads to unit 1, which lets the host tie that
        // channel to the unit's program list.
        if (type != kEvent || dir != kInput || bus != 0 || channel != 0)
            return kResultFalse;
        unit = 1;
        return kResultOk;
    }

    // The plug-in's own edit, as from its editor.
    void Edit(ParamID id, double value)
    {
        // Stores the value before telling the host, so a host that reads the parameter back during
        // the edit sees the new one. The value is normalized, and an unknown id is still reported
        // to the handler.
        const int index = IndexOf(id);
        if (index >= 0)
            controllerValues[index] = value;
        if (!handler)
            return;
        // The host takes the three calls as one gesture, so begin and end must surround the edit
        // with the same id.
        handler->beginEdit(id);
        handler->performEdit(id, value);
        handler->endEdit(id);
    }

    void Restart(int32 flags)
    {
        if (handler)
            handler->restartComponent(flags);
    }

    // Zero until the host first sets a known parameter. Public because VST3TestLastSetThread reads
    // it.
    std::atomic<size_t> setThread{0};

private:
    tresult ControllerSetState(IBStream* state);
    tresult ControllerGetState(IBStream* state);

    // Starts at one for createInstance, which drops that reference after its query.
    std::atomic<uint32> refs{1};
    int role;
    std::string name;
    IHostApplication* host = nullptr;
    IComponentHandler* handler = nullptr;
    IConnectionPoint* peer = nullptr;
    // What the audio side uses and the component state stores. It is separate from
    // controllerValues even in the single component, so a change reaches the other side only
    // through the host.
    std::atomic<double> values[ParamsCount];
    std::atomic<double> controllerValues[ParamsCount];
    // Two entries match the largest audio input count getBusCount can give; more inputs need a
    // larger array.
    SpeakerArrangement inputArrangements[2];
    SpeakerArrangement outputArrangement;
    // The controller's own state. Only ControllerSetState changes it, so a saved value that
    // differs from 0 proves that the host restored it.
    std::atomic<int> controllerExtra{0};

    friend class CTestFactory;
};

// The factory: a static object whose counts are ignored.
class CTestFactory : public IPluginFactory3
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (SameTUID(iid, FUnknown::iid.bytes) || SameTUID(iid, IPluginFactory::iid.bytes) ||
            SameTUID(iid, IPluginFactory2::iid.bytes) || SameTUID(iid, IPluginFactory3::iid.bytes))
        {
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory lives as long as the module, so a constant count is enough and queryInterface
    // need not add a reference.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        // Zeroing first leaves the fields that are not set here empty. The strings copied into
        // these records must fit their fixed-size fields.
        std::memset(info, 0, sizeof *info);
        std::strcpy(info->vendor, "Velmo Test Factory");
        return kResultOk;
    }

    struct ClassDef
    {
        const TUIDValue* id;
        const char* category;
        const char* name;
        const char* subCategories;
    };
#if defined(VST3_TEST_SINGLE)
    // No controller entry here, which matches the refusal in getControllerClassId.
    static constexpr ClassDef Classes[] = {{&SingleClass, kVstAudioEffectClass, "Single Effect", "Fx|Reverb|Room"}};
#elif defined(VST3_TEST_THREE)
    // The controller sits between the audio classes on purpose of the table's order: Beta has
    // class index 2 although it is the second effect, so a host has to filter by category.
    static constexpr ClassDef Classes[] = {{&AlphaClass, kVstAudioEffectClass, "Alpha", "Instrument|Synth"},
                                           {&ControllerClass, kVstComponentControllerClass, "Controller", ""},
                                           {&BetaClass, kVstAudioEffectClass, "Beta", "Fx"},
                                           {&GammaClass, kVstAudioEffectClass, "Gamma", "Spatial|Fx"}};
#else
    static constexpr ClassDef Classes[] = {{&EffectClass, kVstAudioEffectClass, "Test Effect", "Fx|Delay"},
                                           {&ControllerClass, kVstComponentControllerClass, "Test Controller", ""}};
#endif
    static constexpr int ClassesCount = int(sizeof Classes / sizeof Classes[0]);

    int32 countClasses() override { return ClassesCount; }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index < 0 || index >= ClassesCount)
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, Classes[index].id->bytes, 16);
        info->cardinality = 0x7FFFFFFF;
        std::strcpy(info->category, Classes[index].category);
        std::strcpy(info->name, Classes[index].name);
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index < 0 || index >= ClassesCount)
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, Classes[index].id->bytes, 16);
        std::strcpy(info->category, Classes[index].category);
        std::strcpy(info->name, Classes[index].name);
        std::strcpy(info->subCategories, Classes[index].subCategories);
        // Differs from the vendor in getFactoryInfo, so a test can tell which of the two records
        // the host has used.
        std::strcpy(info->vendor, "Ostrand Test Labs");
        std::strcpy(info->version, "1.2.3");
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        if (index < 0 || index >= ClassesCount)
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, Classes[index].id->bytes, 16);
        std::strcpy(info->category, Classes[index].category);
        // Stops at 63 characters so that a zero from the memset still ends the name.
        for (int c = 0; Classes[index].name[c] && c < 63; ++c)
            info->name[c] = char16_t(Classes[index].name[c]);
        return kResultOk;
    }
    // Logs whether the context answers the published host application id (written here as
    // bytes, apart from the shared header).
    tresult setHostContext(FUnknown* context) override
    {
        static const unsigned char hostApplication[16] = {0x58, 0xE5, 0x95, 0xCC, 0xDB, 0x2D, 0x49, 0x69,
                                                          0x8B, 0x6A, 0xAF, 0x8C, 0x36, 0xA6, 0x64, 0xE5};
        TUID id;
        std::memcpy(id, hostApplication, 16);
        void* host = nullptr;
        // A null context, a refusal and a success without a pointer all count as unknown.
        const bool answered = context && context->queryInterface(id, &host) == kResultOk && host;
        // The query was only a probe, so its reference is given back at once.
        if (answered)
            static_cast<FUnknown*>(host)->release();
        LogF("factory.setHostContext %s", answered ? "host" : "unknown");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        CTestPlugin* plugin = nullptr;
        for (int i = 0; i < ClassesCount; ++i)
        {
            if (!Same(cid, *Classes[i].id))
                continue;
            // The single-class variant does not read this, hence the attribute against the unused
            // warning.
            [[maybe_unused]] const bool controller = std::strcmp(Classes[i].category, kVstComponentControllerClass) == 0;
#if defined(VST3_TEST_SINGLE)
            plugin = new CTestPlugin(CTestPlugin::Both, Classes[i].name);
#else
            plugin = new CTestPlugin(controller ? CTestPlugin::Controller : CTestPlugin::Component, Classes[i].name);
#endif
        }
        if (!plugin)
            return kInvalidArgument;
        LogF("factory.createInstance %s", plugin->name.c_str());
        // On success this adds the caller's reference, for a count of 2. The release below brings
        // it to 1, or to 0 when the interface is refused, which destroys the object.
        const tresult result = plugin->queryInterface(iid, obj);
        // Done before the release and only on success, so a refused object is never registered.
        if (result == kResultOk && (plugin->role & CTestPlugin::Controller))
            lastController = plugin;
        plugin->release();
        return result;
    }
};

CTestFactory factory;

} // namespace

tresult CTestPlugin::ControllerSetState(IBStream* state)
{
    int32 count = 0;
    uint32 magic = 0;
    // Read into a local and stored only when all four bytes have arrived, so a failed read keeps
    // the old number.
    int32 extra = 0;
    if (!state || state->read(&magic, 4, &count) != kResultOk || magic != ControllerMagic ||
        state->read(&extra, 4, &count) != kResultOk || count != 4)
        return kResultFalse;
    controllerExtra = extra;
    LogF("controller.setState %d", extra);
    return kResultOk;
}

tresult CTestPlugin::ControllerGetState(IBStream* state)
{
    int32 count = 0;
    const int32 extra = controllerExtra;
    // The layout ControllerSetState expects: 4 bytes of magic and 4 bytes of value, 8 in all.
    state->write(&ControllerMagic, 4, &count);
    return state->write(&extra, 4, &count);
}

#if !defined(VST3_TEST_BROKEN)
// Returns the same static object on each call. The broken variant leaves the function out, so
// looking up the symbol fails there.
VST3_EXPORT IPluginFactory* GetPluginFactory() { return &factory; }
#endif

VST3_EXPORT bool InitDll()
{
    Log("InitDll");
#if defined(VST3_TEST_BROKEN)
    // Logged before the refusal, so a test can still see that the host made the call.
    return false;
#else
    return true;
#endif
}

VST3_EXPORT bool ExitDll()
{
    Log("ExitDll");
    return true;
}

VST3_EXPORT const char* VST3TestLog()
{
    // The copy is static so that the returned text outlives the lock and later logging. It stays
    // valid until the next call, so tests must copy it before they ask again.
    static std::string copy;
    std::lock_guard<std::mutex> lock(logMutex);
    copy = logText;
    return copy.c_str();
}
VST3_EXPORT void VST3TestClearLog()
{
    std::lock_guard<std::mutex> lock(logMutex);
    logText.clear();
    // Forgets the stored context and the two lifetime counts along with the text. The switches,
    // the view counters and editsInProcess keep their values.
    hasContext = false;
    initializeCount = 0;
    terminateCount = 0;
}
VST3_EXPORT void VST3TestSetQuiet(int on) { quiet = on != 0; }
VST3_EXPORT void VST3TestSetAcceptMode(int mode) { acceptMode = mode; }
VST3_EXPORT void VST3TestSetLatency(int samples) { latency = samples; }
VST3_EXPORT void VST3TestSetTail(unsigned samples) { tail = samples; }
// getBusCount reads this at each call, so the bus count changes at once; it is up to the host to
// ask again.
VST3_EXPORT void VST3TestSetSideChain(int on) { sideChain = on != 0; }
VST3_EXPORT void VST3TestSetEventInputs(int count) { eventInputs = count; }
VST3_EXPORT void VST3TestSetEcho(int on) { echoEvents = on != 0; }
VST3_EXPORT void VST3TestSetNoBypassParam(int on) { noBypassParam = on != 0; }
// The controller answers no connection point; the component names no controller class.
VST3_EXPORT void VST3TestSetLooseController(int unconnected, int noId)
{
    controllerUnconnected = unconnected != 0;
    noControllerId = noId != 0;
}
VST3_EXPORT void VST3TestSetStateFailures(int get, int set)
{
    failGetState = get != 0;
    failSetState = set != 0;
}
VST3_EXPORT void VST3TestSetOutputParam(int id, double value, int offset)
{
    outputParamValue = value;
    outputParamOffset = offset;
    // Set last, because process looks at the id first: once it sees the id, the value and offset
    // are in place.
    outputParamId = id;
}
VST3_EXPORT int VST3TestLastContext(ProcessContext* out)
{
    std::lock_guard<std::mutex> lock(logMutex);
    // Leaves the output untouched when no context has arrived since the last clear, and returns 0
    // then.
    if (hasContext)
        *out = lastContext;
    return hasContext ? 1 : 0;
}
VST3_EXPORT int VST3TestInitializeCount() { return initializeCount; }
VST3_EXPORT int VST3TestTerminateCount() { return terminateCount; }
// The plug-in edits a parameter through its component handler, as from its editor.
VST3_EXPORT void VST3TestEdit(unsigned id, double value)
{
    // Does nothing when no controller is alive.
    if (CTestPlugin* controller = lastController.load())
        controller->Edit(id, value);
}
// Takes effect as the mode is read: mode 0 at createView, the others when the view is asked for
// its platform type or attached.
VST3_EXPORT void VST3TestSetView(int mode) { viewMode = mode; }
VST3_EXPORT void VST3TestSetEditInProcess(int on) { editInProcess = on; }
VST3_EXPORT int VST3TestEditsInProcess() { return editsInProcess.load(); }
VST3_EXPORT int VST3TestViewTimerTicks() { return viewTimerTicks; }
VST3_EXPORT int VST3TestViewReadable() { return viewReadable; }
// Makes the view's pipe readable (one byte), as the plug-in's own display connection would be.
VST3_EXPORT int VST3TestPokeView()
{
    const char byte = 1;
    // Returns 1 when the byte was written, and 0 when no pipe exists yet because no view has been
    // attached with a run loop.
    return viewPipe[1] >= 0 && write(viewPipe[1], &byte, 1) == 1 ? 1 : 0;
}
// The last view asks its frame for a new size; the frame's answer.
VST3_EXPORT int VST3TestRequestViewSize(int width, int height)
{
    CTestView* view = lastView.load();
    // Gives -100 when no view is alive, and kResultFalse when the view has no frame.
    return view ? view->RequestSize(width, height) : -100;
}
VST3_EXPORT size_t VST3TestLastSetThread()
{
    CTestPlugin* controller = lastController.load();
    // A std::hash of the thread id, so a test must hash its own id the same way to compare. Zero
    // means no controller or no call so far.
    return controller ? controller->setThread.load() : 0;
}
