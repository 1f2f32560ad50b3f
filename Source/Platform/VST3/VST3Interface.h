/*
 * Lets a host and separately built modules call one another through bare vtables and plain
 * records. Control starts at the factory, whose createInstance yields an object; queryInterface
 * with another interface's iid then reaches that object's further interfaces. During processing,
 * one ProcessData record points to the buffers, parameter queues, events and timing of a block.
 * The order of virtual methods and record fields is the contract itself: the static_asserts catch
 * changed record layouts, but a moved or inserted method still compiles and makes calls land in
 * the wrong function.
 */
#pragma once

// Our own definitions of the VST 3 interfaces that the plug-in host calls and that the test
// plug-ins implement: FUnknown-style reference-counted interfaces with 16-byte ids, the
// factory, component, audio processor, edit controller, connection point, MIDI mapping, unit
// information, host application, component handler, message, attribute list, stream, event
// list and parameter changes, and the records they exchange. These are the binary interface
// that Linux VST 3 modules are built for: ids in the non-COM byte order (the 16 bytes in the
// order of their registry digits), vtables in the published method order, the default x86-64
// System V calling convention, the published non-Windows result codes, UTF-16 strings and the
// published record layouts (checked by the static_asserts at the end).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Steinberg
{

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using tresult = int32;
using TChar = char16_t;
using char8 = char;
using FIDString = const char8*;
using TUID = char[16];

// Result codes (the Linux values of the published interface).
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    // Success is zero, so a result used as a bool reads backwards; compare it with kResultOk or
    // kResultTrue, which are the same value.
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6
};

// Wraps the bytes in a struct because a function such as MakeTUID cannot return a bare array.
struct TUIDValue
{
    char bytes[16];
};

namespace Detail
{
// Turns '7' into 7 and 'b' or 'B' into 11. Any other character gives 0, just like '0', so MakeTUID
// tests for a digit before calling this.
constexpr int HexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}
} // namespace Detail

// An id from its registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", laid out the way
// non-Windows modules lay out their ids: the 32 digits read as 16 bytes in text order.
constexpr TUIDValue MakeTUID(const char* guid)
{
    // Starting from zeros means that a text with fewer than 32 digits leaves the remaining bytes
    // zero instead of failing.
    TUIDValue id{};
    int byte = 0;
    // Holds the first digit of a pair; -1 means none is waiting, since 0 is a valid digit.
    int high = -1;
    // Stops after 16 bytes, so later characters are ignored. guid is dereferenced at once and must
    // not be null.
    for (const char* c = guid; *c && byte < 16; ++c)
    {
        const bool digit = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F');
        if (!digit)
            continue;
        if (high < 0)
        {
            high = Detail::HexDigit(*c);
            continue;
        }
        // In FUnknown's id the pair "C0" gives (12 << 4) | 0 = 0xC0 in bytes[8], and the last pair
        // "46" gives 0x46 in bytes[15].
        id.bytes[byte++] = char((high << 4) | Detail::HexDigit(*c));
        high = -1;
    }
    return id;
}

// A null on either side compares unequal, even two nulls, so AnswerInterface matches nothing for a
// null id. memcmp is needed because an id may contain zero bytes, which would end a string
// comparison early.
inline bool SameTUID(const char* a, const char* b) { return a && b && std::memcmp(a, b, 16) == 0; }

// A class or interface id held by value, with the 32-digit text form: the 16 bytes in order,
// two upper-case digits each (the registry digits of the id). Copyable.
class FUID
{
public:
    FUID() { std::memset(data, 0, sizeof data); }
    // A TUID parameter is really a const char*, so its length is not checked and 16 readable bytes
    // are required. Being explicit keeps an arbitrary string from silently turning into an id.
    explicit FUID(const TUID id) { std::memcpy(data, id, sizeof data); }
    FUID(const TUIDValue& id) { std::memcpy(data, id.bytes, sizeof data); }

    // One non-zero byte is enough; a default-constructed id gives false.
    bool IsValid() const
    {
        for (char c : data)
            if (c)
                return true;
        return false;
    }
    bool operator==(const FUID& other) const { return std::memcmp(data, other.data, sizeof data) == 0; }
    bool operator!=(const FUID& other) const { return !(*this == other); }
    // The array parameter is a pointer here too, and unlike SameTUID this reads it without a null
    // check.
    bool operator==(const TUID id) const { return std::memcmp(data, id, sizeof data) == 0; }
    // Points into this object, so it lasts no longer than the FUID, and the 16 bytes have no
    // terminator.
    const char* GetData() const { return data; }
    void CopyTo(TUID out) const { std::memcpy(out, data, sizeof data); }

    // The 32 upper-case digits.
    std::string ToString() const;
    // Reads exactly 32 hexadecimal digits; false (and nothing changed) for anything else.
    bool FromString(const char* text);

private:
    char data[16];
};

// ----- FUnknown -----

class FUnknown
{
public:
    // Each derived interface declares its own iid, which hides this one. An interface without its
    // own would make QueryInterface<I> ask for the base interface's id and treat the answer as I.
    static constexpr TUIDValue iid = MakeTUID("{00000000-0000-0000-C000-000000000046}");
    // These three methods fill the first vtable slots of the derived interfaces too, so a pointer
    // to one of those also works as an FUnknown. On success obj receives a new reference that the
    // caller must release.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

protected:
    // Not virtual, because a virtual destructor would add vtable entries and shift the slots of
    // derived methods. Protected, so that nobody can delete through an interface pointer; objects
    // end through release(). The derived interfaces repeat this for the same reasons.
    ~FUnknown() = default;
};

// ----- streams -----

class IBStream : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{C3BF6EA2-3099-4752-9B6B-F9901EE33E9B}");
    enum IStreamSeekMode : int32
    {
        kIBSeekSet = 0,
        kIBSeekCur,
        kIBSeekEnd
    };
    // The count read can be smaller than numBytes, so a reader goes by numBytesRead and not by the
    // size it asked for.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(const void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    // mode takes an IStreamSeekMode value. pos is signed so that a seek from the current position
    // or the end can go backwards.
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

protected:
    ~IBStream() = default;
};

// ----- factory -----

struct PFactoryInfo
{
    // The texts are fixed arrays inside the record, so copying the record copies them and nothing
    // needs freeing. 64 includes the terminator, which leaves 63 characters.
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

struct PClassInfo
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    // The fields before this one match PClassInfo, so classFlags lands at offset 116, the full
    // size of the older record.
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

// The Unicode class record of IPluginFactory3.
struct PClassInfoW
{
    TUID cid;
    int32 cardinality;
    char8 category[32];
    // UTF-16 doubles the name to 128 bytes, so the offsets after it differ from PClassInfo2:
    // classFlags is at 180 instead of 116. One record cannot be read as the other.
    char16_t name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16_t vendor[64];
    char16_t version[64];
    char16_t sdkVersion[64];
};

// Matched as text against the category field of a class record, to tell processor classes from
// controller classes.
constexpr char kVstAudioEffectClass[] = "Audio Module Class";
constexpr char kVstComponentControllerClass[] = "Component Controller Class";

class IPluginFactory : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F}");
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid have a string type but carry the 16 raw bytes of an id, which may include zeros,
    // so they must not be measured or copied as text. On success obj receives a reference that the
    // caller owns.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

// Adds getClassInfo2 at vtable slot 7, after the seven methods in slots 0 to 6. An older factory
// has no such slot, so this interface must be obtained through queryInterface and not by a cast.
class IPluginFactory2 : public IPluginFactory
{
public:
    static constexpr TUIDValue iid = MakeTUID("{0007B650-F24B-4C0B-A464-EDB9F00B2ABB}");
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    static constexpr TUIDValue iid = MakeTUID("{4555A2AB-C123-4E57-9B12-291036878931}");
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

class IPluginBase : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{22888DDB-156E-45AE-8358-B34808190625}");
    // Comes before other use of the object, and terminate() comes before the last release. The
    // plug-in queries context for host interfaces such as IHostApplication.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

// ----- views -----

class IPlugFrame;

struct ViewRect
{
    // These are edges and not a size: {10, 20, 110, 70} is 100 wide and 50 high.
    int32 left, top, right, bottom;
};

class IPlugView : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{5BC32507-D060-49EA-A615-1B522B755B29}");
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // parent is untyped, and type says how to read it. removed() has to be called before the
    // parent window goes away.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16_t key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // The frame is the view's way back to the host, for resizeView() and on Linux for the run
    // loop. It is set before attached() so that the view can use it while opening.
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    // rect goes in and out: the view may change the proposed size to one it accepts.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{367FAF01-AFA9-4693-8D4D-A2A0ED0882A3}");
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

// The platform type of a view attached to an X11 window (the parent is the window id).
constexpr char kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";

// The run loop a Linux host offers through the view's frame: the plug-in's file descriptors
// and timers are served on the host's GUI thread.
namespace Linux
{
using TimerInterval = uint64;
using FileDescriptor = int;

class IEventHandler : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{561E65C9-13A0-496F-813A-2C35654D7983}");
    // Receives the descriptor, so one handler can serve several of them.
    virtual void onFDIsSet(FileDescriptor fd) = 0;

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{10BDD94F-4142-4774-821F-AD8FECA72CA9}");
    virtual void onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

class IRunLoop : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{18C35366-9776-4F1A-9C5B-83857A871389}");
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes no descriptor: the handler pointer alone identifies what to remove, so it must be the
    // pointer that was registered.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};
} // namespace Linux

namespace Vst
{

using ParamID = uint32;
using ParamValue = double;
using UnitID = int32;
using ProgramListID = int32;
using SpeakerArrangement = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using CtrlNumber = int16;
using String128 = TChar[128];
using Sample32 = float;
using Sample64 = double;

enum MediaTypes : MediaType
{
    kAudio = 0,
    kEvent
};
enum BusDirections : BusDirection
{
    kInput = 0,
    kOutput
};
enum BusTypes : BusType
{
    kMain = 0,
    kAux
};

struct BusInfo
{
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    // 128 UTF-16 units take 256 bytes, so busType follows at offset 268.
    String128 name;
    BusType busType;
    uint32 flags;
    enum BusFlags : uint32
    {
        kDefaultActive = 1 << 0
    };
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch,
    kOffline
};
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64
};

struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    // The upper limit for ProcessData::numSamples. Blocks may be shorter, so working buffers are
    // sized from this value.
    int32 maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels;
    // One bit per channel, with channel 0 in the lowest: 3 marks both channels of a stereo bus as
    // silent.
    uint64 silenceFlags;
    // Both members occupy the same pointer. symbolicSampleSize says which one is meant; reading
    // the other would take float samples for doubles.
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct ProcessContext
{
    enum StatesAndFlags : uint32
    {
        // The flags ending in Valid say which fields below are meaningful, so a reader tests the
        // bit first. A playing host that supplies just a tempo sets 2 | 1024 = 1026, and the time
        // signature must then be ignored.
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18
    };
    struct Chord
    {
        uint8 keyNote;
        uint8 rootNote;
        int16 chordMask;
    };
    struct FrameRate
    {
        uint32 framesPerSecond;
        uint32 flags;
    };
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    // Musical positions count quarter notes, not samples: at 120 BPM and 48000 Hz one quarter note
    // is 24000 samples.
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

// ----- events -----

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    // The field order differs from NoteOffEvent: tuning is at offset 4 and velocity at 8 here,
    // while a note-off has velocity at 4 and tuning at 12.
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
struct DataEvent
{
    uint32 size;
    uint32 type;
    // Copying the event copies this pointer and not the bytes, so code that keeps an event beyond
    // the call must also copy size bytes.
    const uint8* bytes;
    enum DataTypes : uint32
    {
        kMidiSysEx = 0
    };
};
struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
struct NoteExpressionValueEvent
{
    uint32 typeId;
    int32 noteId;
    double value;
};
struct NoteExpressionTextEvent
{
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    // 12 bytes of numbers, 4 of padding and this 8-byte pointer make 24 bytes, the largest member
    // of the Event union.
    const TChar* text;
};
struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// Controller numbers beyond the 128 MIDI controllers.
enum ControllerNumbers : int32
{
    kAfterTouch = 128,
    kPitchBend = 129,
    kCtrlProgramChange = 130,
    kCtrlPolyPressure = 131,
    // A bound and not a controller: valid numbers run from 0 to 131, so a table indexed by them
    // needs 132 entries.
    kCountCtrlNumber = 132
};

struct Event
{
    int32 busIndex;
    // Counted in samples from the start of the block being processed.
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    // Says which union member below is filled; the others must not be read.
    uint16 type;
    enum EventTypes : uint16
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535
    };
    enum EventFlags : uint16
    {
        kIsLive = 1 << 0
    };
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

class IEventList : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{3A2C4214-3463-49FE-B2C4-F397B9695A44}");
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;

protected:
    ~IEventList() = default;
};

// ----- parameter changes -----

class IParamValueQueue : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{01263A18-ED07-4F6F-98C9-D3564686F9BA}");
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    // Points are ordered by sampleOffset, and the value runs in a straight line between them: from
    // 0.0 at offset 0 to 1.0 at offset 100, offset 25 means 0.25.
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{A4779663-0BB6-4A56-B443-84A8466FEB9D}");
    virtual int32 getParameterCount() = 0;
    // index counts the parameters changed in this block, not the plug-in's parameter list;
    // getParameterId() on the queue gives the id. The queue still belongs to the change list and
    // is not released by the caller.
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

protected:
    ~IParameterChanges() = default;
};

struct ProcessData
{
    int32 processMode;
    int32 symbolicSampleSize;
    // Zero is a legal size: such a call delivers parameter changes without audio.
    int32 numSamples;
    // Counts buses, not channels; the channel count is in the AudioBusBuffers entry of the bus.
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// ----- component and processor -----

enum IoModes : int32
{
    kSimple = 0,
    kAdvanced,
    kOfflineProcessing
};

class IComponent : public IPluginBase
{
public:
    static constexpr TUIDValue iid = MakeTUID("{E831FF31-F2D5-4301-928E-BBEE25697802}");
    // Names the class of a separate controller, which the host then creates through the factory.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(int32 mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    // type and dir choose a bus list and index counts within it, so audio input 0 and event input
    // 0 are different buses.
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    // Switched on after setupProcessing(), which needs an inactive component. setProcessing(true)
    // follows this call and is undone before deactivating.
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    ~IComponent() = default;
};

constexpr uint32 kNoTail = 0;
// A marker and not a length, so test for it before any arithmetic: adding 1 wraps round to 0,
// which is kNoTail.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

class IAudioProcessor : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{42043F99-B7DA-453C-A569-E79D9AAEC33D}");
    // The plug-in may refuse the proposal, so the host reads what is really in force with
    // getBusArrangement().
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

// ----- controller -----

struct ParameterInfo
{
    // Later calls name the parameter by this id, not by the index given to getParameterInfo(); ids
    // need not be consecutive.
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // 0 means continuous, and n means n + 1 states: with 3, the normalized values are 0, 1/3, 2/3
    // and 1.
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };
};

class IComponentHandler : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6}");
    virtual tresult beginEdit(ParamID id) = 0;
    // Belongs between beginEdit() and endEdit() with the same id. The call goes from controller to
    // host, which passes the value to the processor in inputParameterChanges.
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

protected:
    ~IComponentHandler() = default;
};

class IComponentHandler2 : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{F040B4B3-A360-45EC-ABCD-C045B4D5A2CC}");
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;

protected:
    ~IComponentHandler2() = default;
};

class IUnitHandler : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{4B5147F8-4654-486B-8DAB-30BA163A3C56}");
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

protected:
    ~IUnitHandler() = default;
};

class IEditController : public IPluginBase
{
public:
    static constexpr TUIDValue iid = MakeTUID("{DCD7BBE3-7742-448D-A874-AACC979C759E}");
    // Receives what the component wrote in its own getState(), so that the controller shows the
    // same values. setState() below restores the controller's own data instead.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // string needs room for 128 UTF-16 units; the array size in the parameter type is not enforced
    // by the compiler.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // Normalized values lie in 0 to 1, plain values in the parameter's own unit. For a linear
    // range of -60 to 0 dB, 0.5 normalized is -30 plain.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    // Updates what the controller shows; it is not a user edit and must not be reported back
    // through performEdit().
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Returns a reference that the caller releases, or null when there is no such view.
    virtual IPlugView* createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};

enum KnobModes : int32
{
    kCircularMode = 0,
    kRelativCircularMode,
    kLinearMode
};

class IEditController2 : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{7F4EFE59-F320-4967-AC27-A3AEAFB63038}");
    virtual tresult setKnobMode(int32 mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

protected:
    ~IEditController2() = default;
};

class IMidiMapping : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5}");
    // id is meaningful after a success result; otherwise the controller has no parameter.
    // ControllerNumbers values are accepted too, so pitch bend is asked for as 129.
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};

// ----- units and programs -----

struct UnitInfo
{
    UnitID id;
    // Units form a tree. The root unit has id 0 and parent -1, so a walk upwards ends at
    // kNoParentUnitId.
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

class IUnitInfo : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{3D4BD6B5-913A-4FD2-A886-E768A5EB92C1}");
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    // Takes a list id, whereas getProgramListInfo() takes an index. Both are int32, so a mix-up
    // still compiles.
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char8* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};

// ----- messages and connections -----

class IAttributeList : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{1E5F0AEB-CC7F-4533-A254-401138AD5EE4}");
    using AttrID = const char*;
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes, not characters: for a String128 pass 256.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer to the list's own storage instead of filling a buffer, so the caller
    // must not free it.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

protected:
    ~IAttributeList() = default;
};

class IMessage : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{936F033B-C6C0-47DB-BB08-82F813C1E613}");
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

protected:
    ~IMessage() = default;
};

class IConnectionPoint : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{70A4156F-6E6E-4026-9891-48BFAA60D8D1}");
    // Links one direction; the other side needs its own connect() call before messages can flow
    // back.
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

protected:
    ~IConnectionPoint() = default;
};

// ----- host side -----

class IHostApplication : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{58E595CC-DB2D-4969-8B6A-AF8C36A664E5}");
    virtual tresult getName(String128 name) = 0;
    // Creates the host's objects: cid and iid both IMessage::iid or both IAttributeList::iid.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

protected:
    ~IHostApplication() = default;
};

// Asked of the host context: kResultTrue when the host uses the plug-in interface `iid`.
class IPlugInterfaceSupport : public FUnknown
{
public:
    static constexpr TUIDValue iid = MakeTUID("{4FB58B9E-9EAA-4E0F-AB36-1C1CCCB56FEA}");
    virtual tresult isPlugInterfaceSupported(const TUID iid) = 0;

protected:
    ~IPlugInterfaceSupport() = default;
};

// The published sizes and offsets of the records exchanged with modules (x86-64 Linux).
static_assert(sizeof(BusInfo) == 276);
static_assert(sizeof(ProcessSetup) == 24);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, chord) == 88 && offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
// Five int32 fields end at 20, padding moves the first pointer to 24, and seven pointers end at
// 80.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, processContext) == 72);
// type ends at 20, but the union starts at 24 because it holds 8-byte members; its 24 bytes then
// make 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
// The id, three 256-byte strings and stepCount take 4 + 768 + 4 = 776 bytes, a multiple of 8, so
// the double needs no padding.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(sizeof(UnitInfo) == 268 && sizeof(ProgramListInfo) == 264);

} // namespace Vst

static_assert(sizeof(PFactoryInfo) == 452);
static_assert(sizeof(PClassInfo) == 116);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116);
// 52 bytes before the name plus its 128 give 180; the flags and subCategories add 4 + 128, which
// puts vendor at 312.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, vendor) == 312);

// Module entry points.
using GetFactoryProc = IPluginFactory* (*)();
using InitModuleProc = bool (*)();
using ExitModuleProc = bool (*)();
using ModuleEntryProc = bool (*)(void* sharedLibraryHandle);
using ModuleExitProc = bool (*)();

} // namespace Steinberg
