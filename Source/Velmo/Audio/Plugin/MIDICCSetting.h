#pragma once

// The link of one plug-in parameter to a MIDI control change: channel and controller number,
// MIDI and host-automation switches, the parameter range the controller sweeps and the
// response curve.
//
// Threads: settings are edited on the GUI thread or while state is read, and read by the
// audio thread without a lock. Each setter writes one field (relaxed atomics, so a reader sees
// either the old or the new value of a field, never a torn one); the changed event is a
// thread-safe provider whose listeners run on the setting thread.

#include <atomic>

#include "Velmo/Audio/Plugin/MIDISettingFields.h"
#include "Velmo/Containers/Vector.h"
#include "Velmo/Serialization/Serializable.h"

namespace Velmo::DataModel::Objects
{
class IConstParamInfo;
}

namespace Velmo::Audio::Plugin
{

// Response curves of a CC setting; the index is also the scale type of the function library.
enum MIDICCCurve : int
{
    MIDICCCurveLog3 = 0,
    MIDICCCurveLog2 = 1,
    MIDICCCurveLog1 = 2,
    MIDICCCurveLog0 = 3,
    MIDICCCurveSquareRoot = 4,
    MIDICCCurveLog = 5,
    MIDICCCurveLinear = 6,
    MIDICCCurveExp = 7,
    MIDICCCurveSquare = 8,
    MIDICCCurveExp0 = 9,
    MIDICCCurveExp1 = 10,
    MIDICCCurveExp2 = 11,
    MIDICCCurveExp3 = 12,
    MIDICCCurveCount = 13
};

// Message kinds a CC setting listens to; only MIDICCTypeCC reacts.
enum MIDICCType : int
{
    MIDICCTypeCC = 0,
    MIDICCTypeNoteOnOff = 1,
    MIDICCTypeNote = 2,
    MIDICCTypeCount = 3
};

// Stored names ("Log3" ... "Exp3", "CC" ...); null outside the known range.
const char* GetMIDICCCurveName(int curve);
const char* GetMIDICCTypeName(int type);

class IMIDICCSetting
{
public:
    virtual void SetMIDIEnabled(bool enabled) = 0;
    virtual bool IsMIDIEnabled() const = 0;
    virtual int GetType() const = 0;
    virtual void SetType(int type) = 0;
    // 1-16; 0 = every channel.
    virtual int GetChannel() const = 0;
    virtual void SetChannel(int channel) = 0;
    virtual int GetNumber() const = 0;
    virtual void SetNumber(int number) = 0;
    virtual void SetAutomationEnabled(bool enabled) = 0;
    virtual bool IsAutomationEnabled() const = 0;
    virtual int GetCurve() const = 0;
    virtual void SetCurve(int curve) = 0;
    // Parameter value at the bottom of the controller range.
    virtual double GetMin() const = 0;
    // A NaN is never stored.
    virtual void SetMin(double value) = 0;
    // Parameter value at the top of the controller range.
    virtual double GetMax() const = 0;
    virtual void SetMax(double value) = 0;
    // Notified by a setter that changed its field, and once by a read that changed any.
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~IMIDICCSetting() = default;
};

// Setters store their value unchecked and notify only on a change. Copying and assignment
// copy the eight value fields and notify nothing; the automation default and the listeners
// stay with each object.
class CMIDICCSetting : public TMIDISettingFields<IMIDICCSetting>, public virtual Serialization::ISerializable
{
public:
    static constexpr int StoredVersion = 3;

    // `defaultAutomation`: automation switch of a new setting, and the value given to it when
    // reading data stored before automation was kept.
    explicit CMIDICCSetting(bool defaultAutomation = false);
    CMIDICCSetting(const CMIDICCSetting& source);
    CMIDICCSetting& operator=(const CMIDICCSetting& source);

    void SetAutomationEnabled(bool enabled) override;
    bool IsAutomationEnabled() const override { return m_automationEnabled.load(std::memory_order_relaxed); }
    int GetCurve() const override { return m_curve.load(std::memory_order_relaxed); }
    void SetCurve(int curve) override;
    double GetMin() const override { return m_min.load(std::memory_order_relaxed); }
    void SetMin(double value) override;
    double GetMax() const override { return m_max.load(std::memory_order_relaxed); }
    void SetMax(double value) override;

    bool GetDefaultAutomation() const { return m_defaultAutomation; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Data of version 2 or lower in a full stream: "enabled" gives the MIDI switch and the
    // automation switch returns to its default. Missing values keep the current ones; an
    // unknown curve or type name is refused (logged, field kept, result false).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

private:
    // The fields of this class; the base copies its own.
    void CopyValues(const CMIDICCSetting& source);

    // Channel, number, MIDI switch, type and the changed event are kept by the base.
    std::atomic<bool> m_automationEnabled;
    bool m_defaultAutomation;
    std::atomic<double> m_min{0.0};
    std::atomic<double> m_max{0.0};
    std::atomic<int> m_curve{MIDICCCurveLinear};
};

// The setting of an input parameter: automated by default.
class CInputMIDICCSetting : public CMIDICCSetting
{
public:
    CInputMIDICCSetting() : CMIDICCSetting(true) {}
    CInputMIDICCSetting(const CInputMIDICCSetting&) = default;
    CInputMIDICCSetting& operator=(const CInputMIDICCSetting&) = default;
};

// Copies, for the first min(source count, destination count) elements, type, channel, MIDI
// switch, automation switch, number, curve, max and min through the destination's setters, in
// that order, so each changed field notifies its setting's changed event. Null elements are
// skipped.
void CopyMIDICCSettings(const Containers::IConstVector<IMIDICCSetting>& source,
                        Containers::IVector<IMIDICCSetting>& destination);

// Parameter value at normalized controller position x (0..1): the curve's forward function
// spreads x over the positions of the setting's min and max. No clamping.
double MapNormalizedToParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                                 double x);
// The reverse: the normalized controller position (0..1) of parameter value `value`.
double MapParamValueToNormalized(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                                 double value);
// 0-127 controller value to parameter value, and parameter value to 0-127 (rounded, capped).
double CCValueToParamValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting, int cc);
int ParamValueToCCValue(const DataModel::Objects::IConstParamInfo& info, const IMIDICCSetting& setting,
                        double value);

} // namespace Velmo::Audio::Plugin
