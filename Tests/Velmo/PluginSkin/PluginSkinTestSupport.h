/*
 * Supplies the fakes that stand in for a host on the source side of an exposure, and the readers
 * that look at the resulting skin model. The fakes keep their state in public fields: a test
 * changes a field directly or raises an event by hand, and so decides whether a change is
 * announced. The readers find an object by id and ask it for a param interface, with null as the
 * answer when either step fails. Ids reduces the model's full name list to the ids that were
 * registered, so tests can compare exact sets.
 */
#pragma once

// A skin model over a manual timer, an exposure set, fake engine and transport controls,
// and readers of the objects that the plug-in exposes.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Support/ManualTimerProvider.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Audio/Plugin/AudioEngineControl.h"
#include "Velmo/Audio/Plugin/TransportControl.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace PluginSkinTest
{

using namespace Velmo;

// The names a skin refers to.
class CExposure : public AppEngine::ISkinModelExposure
{
public:
    // The names are copied into strings, so the pointers passed in need not stay valid.
    CExposure(std::initializer_list<const char*> ids) : names(ids.begin(), ids.end()) {}
    // The lookup builds a std::string from `name`, which therefore must not be null.
    bool Accepts(const char* name) const override { return names.count(name) > 0; }
    std::set<std::string> names;
};

// Collects the framework's diagnostics while it lives.
class CDiagnostics : public Core::IMessageLog
{
public:
    // The log is one global slot. The destructor sets it to null and does not restore an earlier
    // log, so two collectors must not overlap.
    CDiagnostics() { CoreUtilities::SetDiagnosticLog(this); }
    ~CDiagnostics() override { CoreUtilities::SetDiagnosticLog(nullptr); }
    // A copy would clear the global slot in its destructor while the first collector is still in
    // use.
    CDiagnostics(const CDiagnostics&) = delete;
    CDiagnostics& operator=(const CDiagnostics&) = delete;
    // A null text is stored as an empty line, so the number of lines still matches the number of
    // messages.
    void LogMessage(int, const char* text, unsigned) override { lines.emplace_back(text ? text : ""); }
    std::vector<std::string> lines;
};

struct CCountingCommand : Core::ICommand
{
    void Execute() override { ++count; }
    int count = 0;
};

// The setters store the value and do not raise the matching event. A test that wants a
// notification calls Notify on the event itself, which lets it separate a silent change from an
// announced one.
class CFakeTransport : public Audio::Plugin::ITransportControl
{
public:
    bool IsPlaying() const override { return playing; }
    // Counts writes, including those that set the state it already has.
    void SetPlaying(bool on) override { playing = on; ++playingWrites; }
    Core::IEventProvider& GetPlayingChangedEvent() override { return playingEvent; }
    bool IsRecording() const override { return recording; }
    void SetRecording(bool on) override { recording = on; }
    Core::IEventProvider& GetRecordingChangedEvent() override { return recordingEvent; }
    int64_t GetPosition() const override { return position; }
    void SetPosition(int64_t value) override { position = value; }
    double GetTempo() const override { return tempo; }
    void SetTempo(double value) override { tempo = value; }
    Core::IEventProvider& GetTempoChangedEvent() override { return tempoEvent; }
    int GetTimeSignatureTop() const override { return top; }
    void SetTimeSignatureTop(int value) override { top = value; }
    int GetTimeSignatureBottom() const override { return bottom; }
    void SetTimeSignatureBottom(int value) override { bottom = value; }
    // Top and bottom share this one event.
    Core::IEventProvider& GetTimeSignatureChangedEvent() override { return timeSignatureEvent; }
    bool IsRecordOnPlay() const override { return recordOnPlay; }
    void SetRecordOnPlay(bool on) override { recordOnPlay = on; }
    Core::IEventProvider& GetRecordOnPlayChangedEvent() override { return recordOnPlayEvent; }

    bool playing = false;
    bool recording = false;
    bool recordOnPlay = false;
    int64_t position = 0;
    // The poll test relies on this start value: it expects 120 to remain when a new tempo goes
    // unnoticed.
    double tempo = 120.0;
    int top = 4;
    int bottom = 4;
    int playingWrites = 0;
    Core::CEventProvider playingEvent, recordingEvent, tempoEvent, timeSignatureEvent, recordOnPlayEvent;
};

class CFakeEngine : public Audio::Plugin::IAudioEngineControl
{
public:
    void SetRunning(bool on) override { running = on; }
    bool IsRunning() const override { return running; }
    Core::IEventProvider& GetRunningChangedEvent() override { return runningEvent; }
    // Null until a test sets the field, which models an engine without a transport.
    Audio::Plugin::ITransportControl* GetTransportControl() override { return transport; }
    void Reserved0() override {}
    void Reserved1() override {}
    void Reserved2() override {}
    void Reserved3() override {}
    void SetMTCSync(bool on) override { mtcSync = on; }
    bool IsMTCSync() const override { return mtcSync; }
    void SetMIDIClockSync(bool on) override { clockSync = on; }
    bool IsMIDIClockSync() const override { return clockSync; }
    void SetMTCOutput(bool on) override { mtcOutput = on; }
    bool IsMTCOutput() const override { return mtcOutput; }
    void SetMIDIClockOutput(bool on) override { clockOutput = on; }
    bool IsMIDIClockOutput() const override { return clockOutput; }
    // The four sync and output flags share one event.
    Core::IEventProvider& GetSyncChangedEvent() override { return syncEvent; }

    Audio::Plugin::ITransportControl* transport = nullptr;
    // Starts as running, so "dsp.running" reads 1 without any setup.
    bool running = true;
    bool mtcSync = false, clockSync = false, mtcOutput = false, clockOutput = false;
    Core::CEventProvider runningEvent, syncEvent;
};

// Params (plain ones unless P says otherwise), seen as a host adapter's input
// (I = ICaptureParam) or output (I = IConstCaptureParam) params.
template <class I, class P = DataModel::Objects::CCaptureParam>
class TParams : public Containers::IVector<I>
{
public:
    explicit TParams(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Each param has its own allocation, so its address stays the same as the vector grows
            // and while a skin model refers to it.
            params.push_back(std::make_unique<P>());
            params.back()->GetInfo().SetName(("P" + std::to_string(i)).c_str());
            params.back()->GetInfo().SetMax(1.0);
        }
    }
    int GetCount() const override { return static_cast<int>(params.size()); }
    // The index is not checked and must lie between 0 and GetCount() - 1.
    const I* GetAt(int index) const override { return params[size_t(index)].get(); }
    I* GetAt(int index) override { return params[size_t(index)].get(); }
    // Gives tests the concrete type, so they can set values and descriptors even where `I` is the
    // read-only interface.
    P& operator[](int index) { return *params[size_t(index)]; }

private:
    std::vector<std::unique_ptr<P>> params;
};
using CInputParams = TParams<DataModel::ICaptureParam>;
using COutputParams = TParams<DataModel::IConstCaptureParam>;

inline Runtime::IDynamicObject* Find(AppEngine::ISkinModel& model, const char* id)
{
    return model.GetObjects().Find(id);
}

inline DataModel::IConstCaptureParam* ConstParam(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = Find(model, id);
    // The interface comes back as an untyped pointer, so the type in the cast must be the one that
    // belongs to the requested id.
    return object ? static_cast<DataModel::IConstCaptureParam*>(
                        object->GetInterface(DataModel::InterfaceIds::ConstCaptureParam))
                  : nullptr;
}

inline DataModel::ICaptureParam* Param(AppEngine::ISkinModel& model, const char* id)
{
    Runtime::IDynamicObject* object = Find(model, id);
    // Null also when the object exists but offers no write access, which is how tests recognise a
    // read-only param.
    return object ? static_cast<DataModel::ICaptureParam*>(object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                  : nullptr;
}

inline std::string Text(DataModel::IConstCaptureParam& param)
{
    // The text is an array that the caller owns; null becomes an empty string.
    std::unique_ptr<char[]> text(param.GetValueAsText());
    return text ? text.get() : "";
}

// The descriptor's own text of `value`, without the unit.
inline std::string ValueText(const DataModel::Objects::IConstParamInfo& info, double value)
{
    char* text = nullptr;
    info.GetValueToText()->ValueToText(value, &text);
    // Takes ownership right after the call. The returned string is built before `owned` frees the
    // array.
    std::unique_ptr<char[]> owned(text);
    return text ? text : "";
}

// The ids registered in the model, without the objects the model derives from each
// (".info", ".default", ".value_changed" ... under a registered id, and their own).
inline std::set<std::string> Ids(AppEngine::ISkinModel& model)
{
    static const char* const derived[] = {".info", ".default", ".min", ".max", ".unit", ".name", ".text_value",
                                          ".capturing", ".running", ".value_changed", ".BeginCapture", ".EndCapture",
                                          ".ResetValue", ".length", ".x_info", ".y_info", ".z_info"};
    // All names are collected first, because whether a name is derived depends on whether its
    // prefix is registered too, and that can come later in the iteration.
    std::set<std::string> all;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(model.GetObjects().CreateNamesIterator());
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        all.insert(names->GetValue());
    std::set<std::string> ids;
    for (const std::string& id : all)
    {
        bool isDerived = false;
        for (const char* suffix : derived)
        {
            const std::string text(suffix);
            // Tries each place where the suffix occurs, as the first one may not follow a
            // registered id.
            for (std::size_t at = id.find(text); at != std::string::npos && !isDerived; at = id.find(text, at + 1))
            {
                const std::size_t end = at + text.size();
                // The suffix must end the name or be followed by a dot, and the part before it
                // must be a name itself. "dsp.sample_rate.info" is dropped because
                // "dsp.sample_rate" exists, while "dsp.running" stays as long as there is no
                // "dsp".
                isDerived = (end == id.size() || id[end] == '.') && all.count(id.substr(0, at)) != 0;
            }
        }
        if (!isDerived)
            ids.insert(id);
    }
    return ids;
}

} // namespace PluginSkinTest
